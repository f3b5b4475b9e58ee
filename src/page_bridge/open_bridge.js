// The open bridge: evaluated in the top-level document after every finished load. It hands
// outside links, blob:/data: downloads and print windows to the desktop side over the shell's
// event channel. It installs itself once per document and does nothing where the channel is
// missing. The build fills in the names between at-signs from config/page_contract.hpp.
//
// The shell's evaluation runs as though the user had acted, and that would pass on to what the
// script starts (its calls' answers and the page code they resume): a page's own later move to
// another site would then look like the user's to the shell's navigation policy. So the bridge
// installs itself one task later, from a message port, which carries no user action.
(function (install) {
  var hop = new MessageChannel();
  hop.port1.onmessage = function () {
    hop.port1.close();
    install();
  };
  hop.port2.postMessage(null);
})(function () {
  var shell = window.@kPageGlobal@;
  if (!shell || window.__dorvanOpenBridge) return;
  window.__dorvanOpenBridge = true;

  // External open.
  function disAc(adres) {
    try {
      var T = shell.event;
      if (T && T.emit) {
        T.emit("@kOpenUrlEvent@", { url: String(adres) });
        return true;
      }
    } catch (e) {}
    return false;
  }
  window.dorvanOpenExternal = disAc;

  // Blob registry: keeps the Blob itself, so a page that clicks and revokes in one turn still
  // has its content saved.
  var blobs = {};
  var yerliCreate = URL.createObjectURL.bind(URL);
  var yerliRevoke = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = function (o) {
    var u = yerliCreate(o);
    if (o instanceof Blob) blobs[u] = o;
    return u;
  };
  URL.revokeObjectURL = function (u) {
    setTimeout(function () {
      delete blobs[u];
    }, 5000);
    return yerliRevoke(u);
  };

  // Save: the Blob goes to the web view's own downloads, which stream it to the file, through a
  // link of our own to a fresh object address, once the desktop side knows which file to expect
  // there. The user is told to update when the shell never answers (an older program), and why
  // when it says the save failed.
  var yerliClick = HTMLAnchorElement.prototype.click;
  // Clicks go one at a time: a link clicked while the last one's download is still being
  // decided would cancel it. Each save hands the next one this promise.
  var sira = Promise.resolve();
  function kayitHatasi(neden) {
    if (neden === "no-space") return "Dosya kaydedilemedi: diskte yeterli yer yok.";
    if (neden === "folder") return "Dosya kaydedilemedi: İndirilenler klasörüne yazılamıyor.";
    return "Dosya kaydedilemedi.";
  }
  // The engine stalls the page's every later request on a download name with a line break or
  // another control character, so it only ever gets a clean one; the announcement keeps the
  // page's own, which the desktop side cleans the same way.
  function temizAd(name) {
    var ad = typeof name === "string" ? name : "";
    return ad.replace(/[\u0000-\u001f\u007f-\u009f]/g, "-");
  }
  function kaydet(name, blob) {
    var T = shell.event;
    var ok = false;
    var bitti = false;
    var kaldir = [];
    var sayac = null;
    var u = null;
    var siradaki;
    var onceki = sira;
    sira = new Promise(function (r) {
      siradaki = r;
    });
    function bitir() {
      siradaki();
      bitti = true;
      clearTimeout(sayac);
      while (kaldir.length) {
        try {
          kaldir.pop()();
        } catch (e) {}
      }
      if (u) {
        try {
          yerliRevoke(u);
        } catch (e) {}
      }
    }
    function bekle() {
      clearTimeout(sayac);
      sayac = setTimeout(function () {
        if (!ok && !bitti) {
          bitir();
          alert("Dosya indirmek için Dorvan Desktop uygulamasını güncelleyin (sürüm 1.1 ve üzeri).");
        }
      }, 3000);
    }
    function dinle(ad, f) {
      try {
        return T.listen(ad, f).then(
          function (un) {
            if (bitti) {
              try {
                un();
              } catch (e) {}
            } else {
              kaldir.push(un);
            }
          },
          function () {}
        );
      } catch (e) {
        return Promise.resolve();
      }
    }
    function bizim(e) {
      return !bitti && u !== null && !!e && !!e.payload && e.payload.url === u;
    }
    // The listener is in place before anything is sent, so no answer can pass unheard.
    Promise.all([
      dinle("@kSaveStateEvent@", function (e) {
        if (!bizim(e)) return;
        var durum = e.payload.state;
        if (durum === "writing") {
          // A large file takes as long as it takes.
          clearTimeout(sayac);
          siradaki();
        } else if (durum === "saved") {
          ok = true;
          bitir();
        } else if (durum === "failed") {
          // The desktop side knows why: the user hears it now, not the update advice.
          siradaki();
          bitir();
          alert(kayitHatasi(e.payload.reason));
        }
      }),
      onceki,
    ]).then(function () {
      var gonderim = null;
      try {
        u = yerliCreate(blob);
        gonderim = T.emit("@kSaveBlobEvent@", { name: name, url: u, size: blob.size });
      } catch (e) {}
      function alinmadi() {
        siradaki();
        bekle();
      }
      if (!gonderim || typeof gonderim.then !== "function") return alinmadi();
      gonderim.then(function () {
        if (bitti) return siradaki();
        var a = document.createElement("a");
        a.href = u;
        a.setAttribute("download", temizAd(name));
        yerliClick.call(a);
        bekle();
      }, alinmadi);
    });
  }
  window.__dorvanSaveFile = kaydet;

  // Download step for an anchor; true when the download was taken over.
  function indir(a) {
    var href = a.href || "";
    var name = a.getAttribute("download") || "@kDefaultFileName@";
    if (/^blob:/.test(href) && blobs[href]) {
      kaydet(name, blobs[href]);
      return true;
    }
    if (/^data:/.test(href)) {
      fetch(href)
        .then(function (res) {
          return res.blob();
        })
        .then(function (b) {
          kaydet(name, b);
        });
      return true;
    }
    return false;
  }

  // Programmatic clicks.
  HTMLAnchorElement.prototype.click = function () {
    if (this.hasAttribute("download") && indir(this)) return;
    return yerliClick.apply(this, arguments);
  };

  // Print preview overlay.
  function dugmeStili(kenar, zemin, yazi) {
    return (
      "font-size:12px;font-weight:700;padding:6px 12px;border-radius:4px;border:1px solid " +
      kenar +
      ";background:" +
      zemin +
      ";color:" +
      yazi +
      ";cursor:pointer"
    );
  }
  function yazdirOverlay(html) {
    var sarmal = document.createElement("div");
    sarmal.setAttribute(
      "style",
      "position:fixed;inset:0;z-index:99999;background:#F3F3F3;display:flex;flex-direction:column;font-family:-apple-system,'Segoe UI',Helvetica,Arial,sans-serif"
    );
    var bar = document.createElement("div");
    bar.setAttribute(
      "style",
      "height:44px;display:flex;align-items:center;gap:8px;padding:0 12px;background:#fff;border-bottom:1px solid #e5e5e5"
    );
    var baslik = document.createElement("span");
    baslik.textContent = "Yazdırma önizlemesi";
    baslik.setAttribute("style", "font-weight:700;font-size:13px;color:#181818;flex:1");
    var yazdir = document.createElement("button");
    yazdir.textContent = "Yazdır";
    yazdir.setAttribute("style", dugmeStili("transparent", "#0176D3", "#fff"));
    var kapat = document.createElement("button");
    kapat.textContent = "Kapat";
    kapat.setAttribute("style", dugmeStili("#c9c9c9", "#fff", "#0176D3"));
    var frame = document.createElement("iframe");
    frame.setAttribute("style", "flex:1;border:0;background:#fff;width:100%");
    frame.srcdoc = html;
    yazdir.onclick = function () {
      try {
        frame.contentWindow.focus();
        frame.contentWindow.print();
      } catch (e) {
        window.print();
      }
    };
    kapat.onclick = function () {
      sarmal.remove();
    };
    bar.appendChild(baslik);
    bar.appendChild(yazdir);
    bar.appendChild(kapat);
    sarmal.appendChild(bar);
    sarmal.appendChild(frame);
    document.body.appendChild(sarmal);
    return frame;
  }

  // window.open: outside addresses to the desktop, empty windows to a print stub.
  var yerliOpen = window.open.bind(window);
  window.open = function (url, name, feats) {
    var u = url ? String(url) : "";
    if (u && u !== "about:blank") {
      if (/^(https?:|mailto:|tel:)/i.test(u)) {
        disAc(u);
        return null;
      }
      return yerliOpen(url, name, feats);
    }
    var buf = "";
    var frame = null;
    // The preview's srcdoc loads after close() returns; a print asked for before that waits
    // for it, so that the page's usual close-then-print prints the content, not a blank frame.
    var hazir = false;
    var bekliyor = false;
    function yazdirCerceve() {
      try {
        if (frame && frame.contentWindow) frame.contentWindow.print();
      } catch (e) {}
    }
    var stub = {
      closed: false,
      close: function () {
        stub.closed = true;
      },
      focus: function () {},
      print: function () {
        if (frame && !hazir) {
          bekliyor = true;
          return;
        }
        yazdirCerceve();
      },
      document: {
        open: function () {
          buf = "";
        },
        write: function (s) {
          buf += String(s);
        },
        close: function () {
          if (!buf.trim()) return;
          var f = yazdirOverlay(buf);
          frame = f;
          hazir = false;
          f.addEventListener("load", function () {
            if (f !== frame) return;
            hazir = true;
            if (bekliyor) {
              bekliyor = false;
              yazdirCerceve();
            }
          });
        },
      },
    };
    Object.defineProperty(stub, "location", {
      get: function () {
        var loc = { assign: disAc, replace: disAc };
        Object.defineProperty(loc, "href", {
          set: function (v) {
            disAc(v);
          },
        });
        return loc;
      },
      set: function (v) {
        disAc(v);
      },
    });
    return stub;
  };

  // User clicks on links, before the page's own handlers.
  document.addEventListener(
    "click",
    function (e) {
      var t = e.target;
      var a = t && t.closest ? t.closest("a[href]") : null;
      if (!a) return;
      if (a.hasAttribute("download") && indir(a)) {
        e.preventDefault();
        e.stopPropagation();
        return;
      }
      var href = a.getAttribute("href") || "";
      if (!href || href.charAt(0) === "#" || href.indexOf("javascript:") === 0) return;
      var u;
      try {
        u = new URL(href, location.href);
      } catch (err) {
        return;
      }
      if (
        u.protocol === "mailto:" ||
        u.protocol === "tel:" ||
        u.origin !== location.origin ||
        a.target === "_blank"
      ) {
        e.preventDefault();
        e.stopPropagation();
        disAc(u.href);
      }
    },
    true
  );
});
