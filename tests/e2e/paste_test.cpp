// Pastes in the program's pages, with another program owning the clipboard: an image reaches a
// service page's paste event as a file, wherever the user pastes it, and the engine's own paste
// still follows; text pastes, foreign pages and a clipboard owner that never answers keep what
// the engine does.
#include <nlohmann/json.hpp>

#include "app_session.hpp"
#include "support/clipboard/test_image.hpp"

namespace dorvan::test {
namespace {

// The page's elements where steps[n] says, the nth paste reported with what the page made of
// its data: the pasted file's pixels as test_image.hpp hashes them.
std::string paste_page_script(const std::string& steps) {
    return "var steps = " + steps + ";\n" + R"js(
document.body.insertAdjacentHTML('beforeend',
    '<input id="field"><div id="editor" contenteditable="true" style="min-height:40px"></div>');
var field = document.getElementById('field');
var editor = document.getElementById('editor');
var pasted = 0;
function focusStep() {
  var where = steps[Math.min(pasted, steps.length - 1)];
  if (where === 'body') document.activeElement.blur();
  else document.getElementById(where).focus();
  var active = document.activeElement;
  var box = field.getBoundingClientRect();
  dorvanReport({type: 'ready', step: pasted, focus: active.id || active.localName,
                field: [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)]});
}
function imageOf(file) {
  return createImageBitmap(file).then(function (bitmap) {
    var canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    var context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    var bytes = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    var hash = 2166136261;
    for (var i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i], 16777619) >>> 0;
    return {width: bitmap.width, height: bitmap.height, hash: hash};
  });
}
document.addEventListener('paste', function (e) {
  var data = e.clipboardData;
  var files = data ? Array.from(data.files) : [];
  var report = {type: 'paste', step: pasted, target: e.target.id || e.target.localName,
                frame: window !== window.top,
                types: data ? Array.from(data.types) : [], text: data ? data.getData('text/plain') : '',
                files: files.map(function (f) { return {name: f.name, type: f.type}; }),
                image: null};
  // As a chat does with a picture pasted into its field: it uploads the file itself.
  report.cancelled = files.length > 0 && e.target === field;
  if (report.cancelled) e.preventDefault();
  pasted++;
  // The engine's paste into editable content follows the event: the focus moves on after it.
  var edited = report.cancelled || e.target !== editor ? null : new Promise(function (done) {
    editor.addEventListener('input', done, {once: true});
  });
  (files.length > 0 ? imageOf(files[0]) : Promise.resolve(null)).then(function (image) {
    report.image = image;
    dorvanReport(report);
    return edited;
  }).then(focusStep, function (x) {
    report.error = String(x);
    dorvanReport(report);
  });
});
field.addEventListener('input', function () { dorvanReport({type: 'value', value: field.value}); });
editor.addEventListener('input', function () {
  dorvanReport({type: 'edited', images: editor.querySelectorAll('img').length});
});
focusStep();
)js";
}

nlohmann::json expected_image(int width, int height) {
    return {{"width", width}, {"height", height}, {"hash", test_image_hash(width, height)}};
}

class Paste : public AppSession {
  protected:
    void TearDown() override {
        owner.reset();
        AppSession::TearDown();
    }

    // Another program takes the clipboard (the last one lets go of it as it ends).
    void own_clipboard(const std::vector<std::string>& what) {
        owner.reset();
        std::vector<std::string> argv = {build_paths::clipboard_owner()};
        argv.insert(argv.end(), what.begin(), what.end());
        owner = desktop->launch(argv);
        ASSERT_TRUE(owner);
        ASSERT_TRUE(wait_until([&] { return owner->stdout_text() == "owned\n"; }, kStepTimeout))
            << owner->stderr_text();
    }

    // Waits for the page to be ready for paste number `step`, then presses the keys.
    void paste_with(int step, const std::string& keys) {
        ASSERT_TRUE(wait_for_report({{"type", "ready"}, {"step", step}})) << app->stderr_text();
        ASSERT_TRUE(send_keys(*desktop, window_id, keys));
    }

    nlohmann::json paste_report(int step) {
        auto report = wait_for_report({{"type", "paste"}, {"step", step}});
        EXPECT_TRUE(report) << "no paste event " << step << "\n" << app->stderr_text();
        return report.value_or(nlohmann::json::object());
    }

    std::unique_ptr<Process> owner;
};

TEST_F(Paste, AnImageReachesAServicePageWhereverItIsPasted) {
    service->set_page("/", scripted_page(paste_page_script("['field', 'editor', 'body']")));
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_NO_FATAL_FAILURE(own_clipboard({"image", "3", "2"}));
    const nlohmann::json one_file = {{{"name", "image.png"}, {"type", "image/png"}}};

    // Into a text field, whose page takes the picture itself, as a chat does.
    ASSERT_NO_FATAL_FAILURE(paste_with(0, "ctrl+v"));
    auto report = paste_report(0);
    EXPECT_EQ(report["target"], "field");
    EXPECT_EQ(report["types"], nlohmann::json({"Files"}));
    EXPECT_EQ(report["files"], one_file);
    EXPECT_EQ(report["text"], "");
    EXPECT_EQ(report["image"], expected_image(3, 2));

    // Into editable content, whose page lets it be: the engine's paste follows and inserts the
    // picture, and the page hears of the paste once.
    ASSERT_NO_FATAL_FAILURE(paste_with(1, "shift+Insert"));
    report = paste_report(1);
    EXPECT_EQ(report["target"], "editor");
    EXPECT_EQ(report["files"], one_file);
    EXPECT_EQ(report["image"], expected_image(3, 2));
    EXPECT_EQ(report["cancelled"], false);
    EXPECT_TRUE(wait_for_report({{"type", "edited"}, {"images", 1}}))
        << nlohmann::json(service->reports()).dump();
    EXPECT_EQ(reports_matching({{"type", "paste"}}).size(), 2u);

    // Nothing focused but the page itself, and a wider picture.
    ASSERT_NO_FATAL_FAILURE(own_clipboard({"image", "300", "40"}));
    ASSERT_NO_FATAL_FAILURE(paste_with(2, "ctrl+v"));
    report = paste_report(2);
    EXPECT_EQ(report["target"], "body");
    EXPECT_EQ(report["files"], one_file);
    EXPECT_EQ(report["image"], expected_image(300, 40));
    EXPECT_EQ(reports_matching({{"type", "paste"}}).size(), 3u);
}

// Text is the engine's to paste, alone or with a picture beside it, as it was.
TEST_F(Paste, TextPastesAsItDid) {
    service->set_page("/", scripted_page(paste_page_script("['field']")));
    ASSERT_NO_FATAL_FAILURE(start_app());

    ASSERT_NO_FATAL_FAILURE(own_clipboard({"text", "Merhaba dünya"}));
    ASSERT_NO_FATAL_FAILURE(paste_with(0, "ctrl+v"));
    auto report = paste_report(0);
    EXPECT_EQ(report["types"], nlohmann::json({"text/plain"}));
    EXPECT_EQ(report["text"], "Merhaba dünya");
    EXPECT_EQ(report["files"], nlohmann::json::array());
    EXPECT_TRUE(wait_for_report({{"type", "value"}, {"value", "Merhaba dünya"}}));

    // WebKitGTK gives the page's event no data when an image comes with the text; the text is
    // still pasted, by the engine.
    ASSERT_NO_FATAL_FAILURE(own_clipboard({"text+image", " ve resim", "3", "2"}));
    ASSERT_NO_FATAL_FAILURE(paste_with(1, "ctrl+v"));
    report = paste_report(1);
    EXPECT_EQ(report["files"], nlohmann::json::array());
    EXPECT_TRUE(wait_for_report({{"type", "value"}, {"value", "Merhaba dünya ve resim"}}));
    EXPECT_EQ(reports_matching({{"type", "paste"}}).size(), 2u);
}

TEST_F(Paste, AForeignPageGetsTheEnginesPasteAlone) {
    const std::string foreign = service->origin("evil.localhost") + "/yabanci";
    service->set_page("/", scripted_page("location.replace('" + foreign + "');"));
    service->set_page("/yabanci", scripted_page(paste_page_script("['field']")));
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_TRUE(wait_for_report({{"type", "ready"}, {"_host", "evil.localhost"}}));
    ASSERT_NO_FATAL_FAILURE(own_clipboard({"image", "3", "2"}));

    ASSERT_NO_FATAL_FAILURE(paste_with(0, "ctrl+v"));
    auto report = paste_report(0);
    EXPECT_EQ(report["_host"], "evil.localhost");
    EXPECT_EQ(report["types"], nlohmann::json::array());
    EXPECT_EQ(report["files"], nlohmann::json::array());
}

// A middle click pastes the primary selection: the clipboard's image stays out of it.
TEST_F(Paste, AMiddleClickPastesThePrimarySelectionAlone) {
    service->set_page("/", scripted_page(paste_page_script("['field']")));
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_NO_FATAL_FAILURE(own_clipboard({"image", "3", "2"}));
    const auto ready = wait_for_report({{"type", "ready"}, {"step", 0}});
    ASSERT_TRUE(ready);
    ASSERT_TRUE(activate_window(*desktop, window_id));
    const auto x = (*ready)["field"][0].get<int>();
    const auto y = (*ready)["field"][1].get<int>();
    ASSERT_TRUE(desktop->run_tool({"xdotool", "mousemove", "--window", std::to_string(window_id),
                                   std::to_string(x), std::to_string(y), "click", "2"}));
    auto report = paste_report(0);
    EXPECT_EQ(report["target"], "field");
    EXPECT_EQ(report["types"], nlohmann::json::array());
    EXPECT_EQ(report["files"], nlohmann::json::array());

    // The next Ctrl+V is the clipboard's.
    ASSERT_NO_FATAL_FAILURE(paste_with(1, "ctrl+v"));
    report = paste_report(1);
    EXPECT_EQ(report["image"], expected_image(3, 2));
    EXPECT_EQ(reports_matching({{"type", "paste"}}).size(), 2u);
}

// A frame's document, even one of the service, gets the engine's paste alone.
TEST_F(Paste, AFrameGetsTheEnginesPasteAlone) {
    service->set_page("/", scripted_page(R"js(
var frame = document.createElement('iframe');
frame.src = '/kare';
frame.onload = function () {
  frame.contentWindow.focus();
  frame.contentDocument.getElementById('field').focus();
  dorvanReport({type: 'framed', focus: frame.contentDocument.activeElement.id});
};
document.body.appendChild(frame);
)js"));
    service->set_page("/kare", scripted_page(paste_page_script("['field']")));
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_TRUE(wait_for_report({{"type", "framed"}, {"focus", "field"}}));
    ASSERT_NO_FATAL_FAILURE(own_clipboard({"image", "3", "2"}));

    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+v"));
    auto report = paste_report(0);
    EXPECT_EQ(report["frame"], true);
    EXPECT_EQ(report["target"], "field");
    EXPECT_EQ(report["types"], nlohmann::json::array());
    EXPECT_EQ(report["files"], nlohmann::json::array());
}

// The owner says it holds an image and never hands it over: the paste gives up on it and
// nothing is pasted, while the program and the page go on, and the next paste works.
TEST_F(Paste, AClipboardOwnerThatNeverAnswersHoldsNothingUp) {
    service->set_page("/", scripted_page(paste_page_script("['field']")));
    ASSERT_NO_FATAL_FAILURE(start_app({"G_MESSAGES_DEBUG=dorvan"}));
    ASSERT_NO_FATAL_FAILURE(own_clipboard({"silent-image"}));
    ASSERT_NO_FATAL_FAILURE(paste_with(0, "ctrl+v"));
    ASSERT_TRUE(send_keys(*desktop, window_id, "a b c"));
    EXPECT_TRUE(wait_for_report({{"type", "value"}, {"value", "abc"}}));
    EXPECT_TRUE(wait_until(
        [&] {
            return app->stdout_text().find("did not hand over its image in time") !=
                   std::string::npos;
        },
        kStepTimeout))
        << app->stdout_text();

    ASSERT_NO_FATAL_FAILURE(own_clipboard({"image", "3", "2"}));
    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+v"));
    auto report = paste_report(0);
    EXPECT_EQ(report["image"], expected_image(3, 2));
    EXPECT_EQ(reports_matching({{"type", "paste"}}).size(), 1u);
}

}  // namespace
}  // namespace dorvan::test
