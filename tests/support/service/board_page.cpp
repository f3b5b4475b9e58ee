/*
 * Builds a deliberately heavy page as one HTML string, with its whole load produced by a script in
 * the browser. busy_board_page() wraps kBoardScript and the reporter script in a minimal document.
 * The script works in stages once the page has loaded: task records, then cards, then pictures one
 * after another, and only then the periodic event, the visibility listener and the ready report.
 */
#include "support/service/board_page.hpp"

#include "support/service/reporter.hpp"

namespace dorvan::test {
namespace {

// The js delimiter is needed because the text itself contains )" in the hsl() style, which would
// end a plain raw string. Cards take state[c * 120 + k], so the last one is 23 * 120 + 119 = 2879,
// while window.boardState keeps the other records reachable too. One canvas is repainted for each
// picture, so nextImage() waits for toBlob and decode before it goes on. A rejected decode breaks
// the chain, and board-ready is then never reported.
const char* kBoardScript = R"js(
addEventListener('load', function () {
  var state = [];
  for (var i = 0; i < 200000; i++) {
    state.push({id: i, title: 'Görev ' + i, tags: ['ön yüz', 'arka uç', 'tasarım'][i % 3],
                who: 'kişi ' + (i % 37), due: Date.now() + i * 1000, done: i % 5 === 0});
  }
  window.boardState = state;
  var board = document.createElement('div');
  board.style.cssText = 'display:flex;gap:8px;font:13px sans-serif';
  for (var c = 0; c < 24; c++) {
    var column = document.createElement('section');
    column.style.cssText = 'width:240px;flex:none';
    column.innerHTML = '<h2>Sütun ' + c + '</h2>';
    for (var k = 0; k < 120; k++) {
      var t = state[c * 120 + k];
      var card = document.createElement('article');
      card.style.cssText = 'border:1px solid #ccd;border-radius:6px;margin:4px;padding:6px;' +
        'box-shadow:0 1px 2px rgba(0,0,0,.2);background:linear-gradient(#fff,#f4f6fb)';
      card.innerHTML = '<b>' + t.title + '</b><p>' + t.tags + ' · ' + t.who + '</p>' +
        '<span style="display:inline-block;width:20px;height:20px;border-radius:50%;background:hsl(' +
        (k * 37 % 360) + ',60%,60%)"></span> <time>' + new Date(t.due).toLocaleDateString('tr-TR') + '</time>';
      column.appendChild(card);
    }
    board.appendChild(column);
  }
  document.body.appendChild(board);
  var canvas = document.createElement('canvas');
  canvas.width = 512; canvas.height = 512;
  var g = canvas.getContext('2d');
  var images = 0;
  function nextImage() {
    if (images === 40) return Promise.resolve();
    for (var y = 0; y < 512; y += 16) for (var x = 0; x < 512; x += 16) {
      g.fillStyle = 'hsl(' + ((x + y + images * 29) % 360) + ',70%,' + (30 + (x * y + images) % 50) + '%)';
      g.fillRect(x, y, 16, 16);
    }
    return new Promise(function (r) { canvas.toBlob(r); }).then(function (blob) {
      var img = new Image();
      img.src = URL.createObjectURL(blob);
      img.width = 256;
      document.body.appendChild(img);
      images++;
      return img.decode().then(nextImage);
    });
  }
  var bell = 0;
  nextImage().then(function () {
    var shell = window.__DORVAN_SHELL__;
    setInterval(function () { shell.event.emit('dorvan-stats', {bell: ++bell, todo: 1}); }, 2000);
    document.addEventListener('visibilitychange', function () {
      window.dorvanReport({type: 'visibility', state: document.visibilityState, wall: Date.now()});
    });
    window.dorvanReport({type: 'board-ready'});
  });
});
)js";

}  // namespace

// The reporter script comes before kBoardScript, which calls window.dorvanReport without checking
// for it. Both sit in the head, where document.body does not exist yet, so the board script defers
// its work to the load event.
std::string busy_board_page() {
    // The charset comes first so that the Turkish text in the script is decoded as UTF-8.
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>pano</title>" +
           reporter_script() + "<script>" + kBoardScript +
           "</script></head><body><h1>Pano</h1></body></html>";
}

}  // namespace dorvan::test
