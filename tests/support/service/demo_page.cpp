#include "support/service/demo_page.hpp"

#include "support/service/reporter.hpp"

namespace dorvan::test {
namespace {

// Kept in one piece so the page can be read and edited as the HTML it is.
constexpr const char* kHead = R"html(<!DOCTYPE html>
<html lang="tr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Dorvan</title>
<style>
*{box-sizing:border-box}
body{margin:0;font:14px/1.45 Inter,"Segoe UI",Cantarell,"Noto Sans","DejaVu Sans",sans-serif;color:#181818;background:#F3F3F3;display:flex;height:100vh;overflow:hidden}
svg{width:18px;height:18px;fill:none;stroke:currentColor;stroke-width:1.8;stroke-linecap:round;stroke-linejoin:round;flex:none}
a{color:inherit;text-decoration:none}
aside{width:236px;background:#fff;border-right:1px solid #E5E5E5;display:flex;flex-direction:column;padding:18px 12px}
.brand{display:flex;align-items:center;gap:10px;padding:0 8px 18px;font-weight:700;font-size:18px}
.logo{width:34px;height:34px;border-radius:9px;background:#0176D3;display:grid;place-items:center;color:#fff}
.logo svg{width:22px;height:22px;fill:#fff;stroke:none}
.team{font-size:12px;font-weight:500;color:#706E6B}
nav a{display:flex;align-items:center;gap:12px;padding:9px 12px;margin:2px 0;border-radius:8px;color:#444;font-weight:500}
nav a:hover{background:#F3F3F3}
nav a.active{background:#EAF5FE;color:#0176D3}
.badge{margin-left:auto;background:#0176D3;color:#fff;border-radius:10px;font-size:11px;padding:1px 7px}
.side-foot{margin-top:auto;padding:12px;border-radius:10px;background:#F7F9FB;font-size:12px;color:#706E6B}
.bar{height:6px;border-radius:3px;background:#E5E5E5;margin-top:8px}.bar i{display:block;height:100%;width:62%;border-radius:3px;background:#0176D3}
main{flex:1;display:flex;flex-direction:column;min-width:0}
header{height:64px;background:#fff;border-bottom:1px solid #E5E5E5;display:flex;align-items:center;gap:16px;padding:0 28px}
header h1{font-size:19px;margin:0;font-weight:650}
.search{margin-left:auto;display:flex;align-items:center;gap:8px;background:#F3F3F3;border-radius:8px;padding:7px 12px;color:#706E6B;width:280px}
.search input{border:0;background:none;outline:none;font:inherit;width:100%}
.btn{border:0;border-radius:8px;padding:8px 14px;font:inherit;font-weight:600;cursor:pointer;background:#0176D3;color:#fff;display:inline-flex;align-items:center;gap:8px}
.btn.ghost{background:#fff;color:#0176D3;border:1px solid #C9C7C5}
.avatar{width:34px;height:34px;border-radius:50%;background:#032D60;color:#fff;display:grid;place-items:center;font-weight:600;font-size:13px;flex:none}
.content{flex:1;overflow:auto;padding:26px 28px}
section{display:none}section.shown{display:block}
.hello{font-size:22px;font-weight:650;margin:0}.sub{color:#706E6B;margin:4px 0 20px}
.grid{display:grid;grid-template-columns:repeat(4,minmax(0,1fr));gap:16px}
.card{background:#fff;border:1px solid #E5E5E5;border-radius:12px;padding:18px}
.stat b{display:block;font-size:28px;margin-top:6px}.stat span{color:#706E6B;font-size:13px}
.stat em{font-style:normal;font-size:12px;color:#2E844A}
.two{display:grid;grid-template-columns:2fr 1fr;gap:16px;margin-top:16px}
.card h3{margin:0 0 12px;font-size:15px}
.row{display:flex;align-items:center;gap:12px;padding:10px 0;border-top:1px solid #F0F0F0}
.row:first-of-type{border-top:0}.row small{color:#706E6B;margin-left:auto;white-space:nowrap}
.dot{width:9px;height:9px;border-radius:50%;background:#0176D3;flex:none}
.form{max-width:640px}.form label{display:block;font-weight:600;font-size:13px;margin:14px 0 6px}
.form input,.form textarea,.form select{width:100%;border:1px solid #C9C7C5;border-radius:8px;padding:9px 11px;font:inherit;color:#181818;background:#fff}
.form textarea{height:96px;resize:vertical}.pair{display:grid;grid-template-columns:1fr 1fr;gap:14px}
.board{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:16px;align-items:start}
.col{background:#EBEDF0;border-radius:12px;padding:12px}
.col h4{margin:2px 4px 10px;font-size:13px;color:#444;display:flex;justify-content:space-between}
.task{background:#fff;border-radius:9px;padding:12px;margin-bottom:10px;box-shadow:0 1px 2px rgba(0,0,0,.08)}
.task p{margin:0 0 10px;font-weight:550}.meta{display:flex;align-items:center;gap:8px;font-size:12px;color:#706E6B}
.tag{border-radius:10px;padding:1px 8px;font-size:11px;font-weight:600;background:#EAF5FE;color:#0176D3}
.tag.red{background:#FDEDEA;color:#BA0517}.tag.green{background:#EBF7E6;color:#2E844A}
.meta .avatar{width:24px;height:24px;font-size:10px;margin-left:auto}
.cal-head{display:flex;align-items:center;gap:12px;margin-bottom:14px}.cal-head h2{margin:0;font-size:18px}
.cal{display:grid;grid-template-columns:repeat(7,minmax(0,1fr));background:#E5E5E5;gap:1px;border:1px solid #E5E5E5;border-radius:12px;overflow:hidden}
.cal div{background:#fff;min-height:92px;padding:6px 8px;font-size:12px}
.cal .wd{min-height:0;background:#FAFAF9;font-weight:600;color:#706E6B;text-align:center}
.cal .out{background:#FAFAF9;color:#C9C7C5}.cal .today b{background:#0176D3;color:#fff;border-radius:50%;padding:2px 6px}
.ev{display:block;margin-top:5px;background:#EAF5FE;color:#014486;border-left:3px solid #0176D3;border-radius:4px;padding:2px 6px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.note{display:flex;gap:14px;padding:14px 18px;border-top:1px solid #F0F0F0;align-items:flex-start}
.note:first-child{border-top:0}.note.unread{background:#F7FBFF}.note p{margin:0}.note small{color:#706E6B}
#chat{position:fixed;right:0;top:0;bottom:0;width:340px;background:#fff;border-left:1px solid #E5E5E5;transform:translateX(100%);transition:transform .2s;display:flex;flex-direction:column}
#chat.open{transform:none;box-shadow:-8px 0 24px rgba(0,0,0,.08)}#chat header{padding:0 18px}.msgs{flex:1;overflow:auto;padding:16px;display:flex;flex-direction:column;gap:10px}
.msg{max-width:80%;padding:8px 12px;border-radius:12px;background:#F3F3F3}.msg.me{align-self:flex-end;background:#0176D3;color:#fff}
.compose{display:flex;gap:8px;padding:12px;border-top:1px solid #E5E5E5}.compose input{flex:1;border:1px solid #C9C7C5;border-radius:8px;padding:8px;font:inherit}
#toast{position:fixed;bottom:24px;left:50%;transform:translateX(-50%);background:#032D60;color:#fff;padding:10px 18px;border-radius:8px;display:none}
</style>
)html";

constexpr const char* kBody = R"html(</head>
<body>
<aside>
  <div class="brand"><div class="logo"><svg viewBox="0 0 24 24"><path d="M7 18a4.5 4.5 0 0 1-.6-8.96A6 6 0 0 1 17.9 8.6 4.7 4.7 0 0 1 17.5 18z"/></svg></div>
    <div>Dorvan<div class="team">Ürün Ekibi</div></div></div>
  <nav>
    <a href="#/home" data-r="home"><svg viewBox="0 0 24 24"><path d="M3 11l9-8 9 8v9a1 1 0 0 1-1 1h-5v-6H9v6H4a1 1 0 0 1-1-1z"/></svg>Ana sayfa</a>
    <a href="#/todohome" data-r="todohome"><svg viewBox="0 0 24 24"><rect x="3" y="3" width="18" height="18" rx="3"/><path d="M12 8v8M8 12h8"/></svg>Yeni görev</a>
    <a href="#/todoboard" data-r="todoboard"><svg viewBox="0 0 24 24"><rect x="3" y="4" width="5" height="16" rx="1"/><rect x="10" y="4" width="5" height="10" rx="1"/><rect x="17" y="4" width="4" height="13" rx="1"/></svg>Görev panosu</a>
    <a href="#/calendar" data-r="calendar"><svg viewBox="0 0 24 24"><rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4"/></svg>Takvim</a>
    <a href="#/notifications" data-r="notifications"><svg viewBox="0 0 24 24"><path d="M6 16v-5a6 6 0 0 1 12 0v5l2 2H4z"/><path d="M10 20a2 2 0 0 0 4 0"/></svg>Bildirimler<span class="badge">3</span></a>
  </nav>
  <div class="side-foot">Sprint 14 · 9 gün kaldı<div class="bar"><i></i></div></div>
</aside>
<main>
  <header><h1 id="title">Ana sayfa</h1>
    <label class="search"><svg viewBox="0 0 24 24"><circle cx="11" cy="11" r="7"/><path d="M20 20l-4-4"/></svg><input placeholder="Görev, kişi veya dosya ara"></label>
    <button class="btn ghost" onclick="dorvanChatAc()"><svg viewBox="0 0 24 24"><path d="M4 5h16v11H9l-5 4z"/></svg>Sohbet</button>
    <div class="avatar">EY</div></header>
  <div class="content">
    <section id="home">
      <p class="hello">Günaydın, Elif</p><p class="sub" id="today"></p>
      <div class="grid">
        <div class="card stat"><span>Açık görevler</span><b id="open-count">12</b><em>bu hafta +4</em></div>
        <div class="card stat"><span>Bugün bitecek</span><b>3</b><em>2'si sende</em></div>
        <div class="card stat"><span>Toplantılar</span><b>2</b><em>ilki 10:30'da</em></div>
        <div class="card stat"><span>Sprint ilerlemesi</span><b>%62</b><em>plana uygun</em></div>
      </div>
      <div class="two">
        <div class="card"><h3>Son etkinlikler</h3>
          <div class="row"><span class="dot"></span>Mert, <b>Ödeme sayfası testleri</b> görevini tamamladı<small>12 dk</small></div>
          <div class="row"><span class="dot"></span>Zeynep, <b>Sürüm 3.2 notları</b> belgesine yorum yaptı<small>1 sa</small></div>
          <div class="row"><span class="dot"></span>Can seni <b>Mobil bildirim tasarımı</b> görevine atadı<small>3 sa</small></div>
          <div class="row"><span class="dot"></span>Ayşe, <b>Müşteri görüşmesi</b> toplantısını planladı<small>dün</small></div></div>
        <div class="card"><h3>Bugünkü toplantılar</h3>
          <div class="row"><b>10:30</b>Günlük durum toplantısı<small>15 dk</small></div>
          <div class="row"><b>14:00</b>Tasarım değerlendirmesi<small>45 dk</small></div></div>
      </div>
    </section>
    <section id="todohome">
      <form class="card form" id="task-form"><h3>Yeni görev oluştur</h3>
        <label for="t-title">Başlık</label><input id="t-title" required placeholder="Örn. Giriş ekranı metinlerini gözden geçir">
        <label for="t-desc">Açıklama</label><textarea id="t-desc" placeholder="Ayrıntılar, bağlantılar, kabul ölçütleri"></textarea>
        <div class="pair"><div><label for="t-who">Sorumlu</label><select id="t-who"><option>Elif Yılmaz</option><option>Mert Kaya</option><option>Zeynep Demir</option><option>Can Aydın</option></select></div>
          <div><label for="t-due">Son tarih</label><input id="t-due" type="date"></div></div>
        <label for="t-pri">Öncelik</label><select id="t-pri"><option>Normal</option><option>Yüksek</option><option>Düşük</option></select>
        <p><button class="btn" type="submit">Görev oluştur</button> <a class="btn ghost" href="#/todoboard">Panoya git</a></p>
      </form>
    </section>
    <section id="todoboard"><div class="board" id="board"></div></section>
    <section id="calendar">
      <div class="cal-head"><h2 id="month"></h2><button class="btn ghost" type="button">Bugün</button><button class="btn" type="button" style="margin-left:auto">Etkinlik ekle</button></div>
      <div class="cal" id="cal"></div>
    </section>
    <section id="notifications"><div class="card" style="padding:0">
      <div class="note unread"><span class="dot" style="margin-top:6px"></span><div><p><b>Can Aydın</b> seni <b>Mobil bildirim tasarımı</b> görevine atadı.</p><small>3 saat önce</small></div></div>
      <div class="note unread"><span class="dot" style="margin-top:6px"></span><div><p><b>Zeynep Demir</b> bir yorumda senden bahsetti: “Elif, metinleri bugün bitirebilir miyiz?”</p><small>5 saat önce</small></div></div>
      <div class="note unread"><span class="dot" style="margin-top:6px"></span><div><p><b>Tasarım değerlendirmesi</b> 14:00'te başlıyor.</p><small>Bugün</small></div></div>
      <div class="note"><span class="dot" style="margin-top:6px;background:#C9C7C5"></span><div><p><b>Sprint 14</b> başladı: 23 görev, 9 gün.</p><small>Pazartesi</small></div></div>
      <div class="note"><span class="dot" style="margin-top:6px;background:#C9C7C5"></span><div><p><b>Mert Kaya</b>, <b>Ödeme sayfası testleri</b> görevini tamamladı.</p><small>Geçen hafta</small></div></div>
    </div></section>
  </div>
</main>
<div id="chat"><header><h1>Sohbet</h1><button class="btn ghost" style="margin-left:auto" onclick="document.getElementById('chat').classList.remove('open')">Kapat</button></header>
  <div class="msgs" id="msgs"><div class="msg">Günaydın! Sürüm notlarına bakabildin mi?</div><div class="msg me">Evet, öğleden sonra yorumlarımı ekliyorum.</div><div class="msg">Süper, teşekkürler!</div></div>
  <form class="compose" id="compose"><input id="say" placeholder="Mesaj yaz"><button class="btn">Gönder</button></form></div>
<div id="toast"></div>
<script>
(function () {
  var labels = {home: 'Ana sayfa', todohome: 'Yeni görev', todoboard: 'Görev panosu', calendar: 'Takvim', notifications: 'Bildirimler'};
  var people = {'Elif Yılmaz': 'EY', 'Mert Kaya': 'MK', 'Zeynep Demir': 'ZD', 'Can Aydın': 'CA'};
  var columns = [['Yapılacak', [['Giriş ekranı metinleri', 'Metin', '', 'Elif Yılmaz', '18 Haz'], ['Mobil bildirim tasarımı', 'Tasarım', '', 'Can Aydın', '20 Haz'], ['Erişilebilirlik denetimi', 'Kalite', 'red', 'Zeynep Demir', '21 Haz']]],
                 ['Devam ediyor', [['Takvim senkronizasyonu', 'Arka uç', 'red', 'Mert Kaya', '17 Haz'], ['Sürüm 3.2 notları', 'Belge', '', 'Elif Yılmaz', '19 Haz']]],
                 ['Tamamlandı', [['Ödeme sayfası testleri', 'Kalite', 'green', 'Mert Kaya', '12 Haz'], ['Karanlık tema renkleri', 'Tasarım', 'green', 'Can Aydın', '10 Haz']]]];
  var months = ['Ocak', 'Şubat', 'Mart', 'Nisan', 'Mayıs', 'Haziran', 'Temmuz', 'Ağustos', 'Eylül', 'Ekim', 'Kasım', 'Aralık'];
  var days = ['Pazar', 'Pazartesi', 'Salı', 'Çarşamba', 'Perşembe', 'Cuma', 'Cumartesi'];
  function el(tag, cls, text) { var e = document.createElement(tag); if (cls) e.className = cls; if (text) e.textContent = text; return e; }
  function drawBoard() {
    var board = document.getElementById('board'); board.textContent = '';
    columns.forEach(function (c) {
      var col = el('div', 'col'), h = el('h4', '', c[0]); h.appendChild(el('span', '', String(c[1].length))); col.appendChild(h);
      c[1].forEach(function (t) {
        var card = el('div', 'task'), meta = el('div', 'meta');
        card.appendChild(el('p', '', t[0])); meta.appendChild(el('span', 'tag ' + t[2], t[1])); meta.appendChild(el('span', '', t[4]));
        meta.appendChild(el('span', 'avatar', people[t[3]] || '?')); card.appendChild(meta); col.appendChild(card);
      });
      board.appendChild(col);
    });
    document.getElementById('open-count').textContent = String(columns[0][1].length + columns[1][1].length + 7);
  }
  function drawCalendar() {
    var now = new Date(), cal = document.getElementById('cal'), first = new Date(now.getFullYear(), now.getMonth(), 1);
    var events = {3: 'Sprint planlama', 9: 'Müşteri görüşmesi', 14: 'Tasarım değerlendirmesi', 22: 'Sürüm 3.2', 27: 'Ekip kahvaltısı'};
    document.getElementById('month').textContent = months[now.getMonth()] + ' ' + now.getFullYear();
    cal.textContent = '';
    ['Pzt', 'Sal', 'Çar', 'Per', 'Cum', 'Cmt', 'Paz'].forEach(function (d) { cal.appendChild(el('div', 'wd', d)); });
    var start = new Date(first); start.setDate(1 - (first.getDay() + 6) % 7);
    for (var i = 0; i < 42; i++) {
      var d = new Date(start); d.setDate(start.getDate() + i);
      var inMonth = d.getMonth() === now.getMonth(), cell = el('div', inMonth ? '' : 'out');
      if (inMonth && d.getDate() === now.getDate()) cell.className = 'today';
      cell.appendChild(el('b', '', String(d.getDate())));
      if (inMonth && events[d.getDate()]) cell.appendChild(el('span', 'ev', events[d.getDate()]));
      cal.appendChild(cell);
    }
  }
  function toast(text) { var t = document.getElementById('toast'); t.textContent = text; t.style.display = 'block'; setTimeout(function () { t.style.display = 'none'; }, 2500); }
  function route() { var m = /^#\/([a-z]+)$/.exec(location.hash); return m && labels.hasOwnProperty(m[1]) ? m[1] : 'home'; }
  function show() {
    var r = route();
    document.querySelectorAll('section').forEach(function (s) { s.classList.toggle('shown', s.id === r); });
    document.querySelectorAll('nav a').forEach(function (a) { a.classList.toggle('active', a.dataset.r === r); });
    document.getElementById('title').textContent = labels[r];
    document.body.dataset.route = r;
    if (window.dorvanReport) window.dorvanReport({type: 'route', route: r});
  }
  window.dorvanChatAc = function () {
    document.getElementById('chat').classList.add('open');
    if (window.dorvanReport) window.dorvanReport({type: 'chat'});
  };
  document.getElementById('task-form').addEventListener('submit', function (e) {
    e.preventDefault();
    var who = document.getElementById('t-who').value, pri = document.getElementById('t-pri').value;
    columns[0][1].unshift([document.getElementById('t-title').value, pri, pri === 'Yüksek' ? 'red' : '', who, 'Yeni']);
    this.reset(); drawBoard(); toast('Görev oluşturuldu'); location.hash = '#/todoboard';
  });
  document.getElementById('compose').addEventListener('submit', function (e) {
    e.preventDefault(); var say = document.getElementById('say');
    if (say.value) { document.getElementById('msgs').appendChild(el('div', 'msg me', say.value)); say.value = ''; }
  });
  var now = new Date();
  document.getElementById('today').textContent = now.getDate() + ' ' + months[now.getMonth()] + ' ' + now.getFullYear() + ', ' + days[now.getDay()] + ' · 3 görevin bugün bitiyor';
  drawBoard(); drawCalendar(); show();
  window.addEventListener('hashchange', show);
})();
</script>
)html";

}  // namespace

std::string demo_workspace_page() {
    return std::string(kHead) + reporter_script() + kBody + "</body>\n</html>\n";
}

}  // namespace dorvan::test
