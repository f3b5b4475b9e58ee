/*
 * Builds a Turkish task workspace as one HTML string, with its styles and scripts inline. The body
 * script keeps tasks, notes and feed in memory and redraws the views from them, so a reload
 * returns to the starting data. The location hash picks the visible section through show(), and
 * timed team activity changes the data while the page is open. Changed counts go to the desktop
 * shell, if there is one, as "dorvan-stats". The export script works on the same tasks through
 * window.dorvanBoard, so it has to run after the body script.
 */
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
.help{margin-top:auto;padding:0 0 12px}.help-title{padding:0 12px 4px;font-size:11px;font-weight:700;letter-spacing:.06em;text-transform:uppercase;color:#A8A6A3}
.help a{display:flex;align-items:center;gap:12px;padding:6px 12px;border-radius:8px;color:#706E6B;font-size:13px}.help a:hover{background:#F3F3F3;color:#0176D3}.help svg{width:16px;height:16px}
.side-foot{padding:12px;border-radius:10px;background:#F7F9FB;font-size:12px;color:#706E6B}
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
.toolbar{display:flex;align-items:center;gap:8px;margin-bottom:16px}.toolbar .lbl{color:#706E6B;font-size:13px;font-weight:600;margin-right:2px}
.btn.small{padding:6px 12px;font-size:13px}.btn.small svg{width:15px;height:15px}.toolbar .print{margin-left:auto}
.link{color:#0176D3;font-size:13px;font-weight:600;margin-left:10px}.link:hover{text-decoration:underline}
.task .head{display:flex;align-items:flex-start;gap:10px}.task .head p{flex:1}
.check{width:20px;height:20px;border-radius:50%;border:2px solid #C9C7C5;background:#fff;color:#fff;display:grid;place-items:center;padding:0;cursor:pointer;flex:none;margin-top:1px}
.check svg{width:12px;height:12px;stroke-width:3}.check:hover{border-color:#2E844A;color:#2E844A}
.task.done .check{background:#2E844A;border-color:#2E844A;color:#fff;cursor:default}.task.done p{color:#706E6B;text-decoration:line-through}
.meta .soon{color:#BA0517;font-weight:600}
.join{margin-left:12px;font-size:12px;font-weight:600;color:#0176D3}.join:hover{text-decoration:underline}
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
    <a href="#/notifications" data-r="notifications"><svg viewBox="0 0 24 24"><path d="M6 16v-5a6 6 0 0 1 12 0v5l2 2H4z"/><path d="M10 20a2 2 0 0 0 4 0"/></svg>Bildirimler<span class="badge" id="bell-badge">3</span></a>
  </nav>
  <div class="help"><div class="help-title">Yardım</div>
    <a href="https://yardim.localhost/baslarken" target="_blank" rel="noopener"><svg viewBox="0 0 24 24"><circle cx="12" cy="12" r="9"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6V14M12 17.5v.01"/></svg>Yardım merkezi</a>
    <a href="mailto:destek@dorvan.com?subject=Dorvan%20deste%C4%9Fi"><svg viewBox="0 0 24 24"><rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3 7l9 6 9-6"/></svg>destek@dorvan.com</a>
    <a href="tel:+908502550000"><svg viewBox="0 0 24 24"><path d="M5 4h4l2 5-2.5 1.5a11 11 0 0 0 5 5L15 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 6a2 2 0 0 1 2-2z"/></svg>0850 255 00 00</a></div>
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
        <div class="card stat"><span>Bugün bitecek</span><b id="due-count">3</b><em id="due-mine">2 tanesi sende</em></div>
        <div class="card stat"><span>Toplantılar</span><b>2</b><em>ilki 10:30'da</em></div>
        <div class="card stat"><span>Sprint ilerlemesi</span><b>%62</b><em>plana uygun</em></div>
      </div>
      <div class="two">
        <div class="card"><h3>Son etkinlikler</h3><div id="feed"></div></div>
        <div class="card"><h3>Bugünkü toplantılar</h3>
          <div class="row"><b>10:30</b>Günlük durum toplantısı<small>15 dk</small><a class="join" href="https://toplanti.localhost/gunluk-durum" target="_blank" rel="noopener">Katıl</a></div>
          <div class="row"><b>14:00</b>Tasarım değerlendirmesi<small>45 dk</small><a class="join" href="https://toplanti.localhost/tasarim-degerlendirmesi" target="_blank" rel="noopener">Katıl</a></div></div>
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
    <section id="todoboard">
      <div class="toolbar"><span class="lbl">Dışa aktar</span>
        <button class="btn ghost small" type="button" data-export="csv"><svg viewBox="0 0 24 24"><path d="M12 4v11M7 10l5 5 5-5M5 20h14"/></svg>CSV</button>
        <button class="btn ghost small" type="button" data-export="xlsx"><svg viewBox="0 0 24 24"><path d="M12 4v11M7 10l5 5 5-5M5 20h14"/></svg>XLSX</button>
        <button class="btn ghost small" type="button" data-export="json"><svg viewBox="0 0 24 24"><path d="M12 4v11M7 10l5 5 5-5M5 20h14"/></svg>JSON</button>
        <a class="link" href="https://yardim.localhost/gorev-panosu" target="_blank" rel="noopener">Pano nasıl kullanılır?</a>
        <button class="btn small print" type="button" id="print"><svg viewBox="0 0 24 24"><path d="M7 9V3h10v6M7 17H4v-7h16v7h-3M7 14h10v7H7z"/></svg>Yazdır</button></div>
      <div class="board" id="board"></div></section>
    <section id="calendar">
      <div class="cal-head"><h2 id="month"></h2><button class="btn ghost" type="button">Bugün</button><button class="btn" type="button" style="margin-left:auto">Etkinlik ekle</button></div>
      <div class="cal" id="cal"></div>
    </section>
    <section id="notifications"><div class="card" style="padding:0" id="notes"></div></section>
  </div>
</main>
<div id="chat"><header><h1>Sohbet</h1><button class="btn ghost" style="margin-left:auto" onclick="document.getElementById('chat').classList.remove('open')">Kapat</button></header>
  <div class="msgs" id="msgs"><div class="msg">Günaydın! Sürüm notlarına bakabildin mi?</div><div class="msg me">Evet, öğleden sonra yorumlarımı ekliyorum.</div><div class="msg">Süper, teşekkürler!</div></div>
  <form class="compose" id="compose"><input id="say" placeholder="Mesaj yaz"><button class="btn">Gönder</button></form></div>
<div id="toast"></div>
<script>
(function () {
  var labels = {home: 'Ana sayfa', todohome: 'Yeni görev', todoboard: 'Görev panosu', calendar: 'Takvim', notifications: 'Bildirimler'};
  var people = {'Elif Yılmaz': 'EY', 'Mert Kaya': 'MK', 'Zeynep Demir': 'ZD', 'Can Aydın': 'CA', 'Ayşe Şahin': 'AŞ'};
  var me = 'Elif Yılmaz';
  var columns = [['todo', 'Yapılacak'], ['doing', 'Devam ediyor'], ['done', 'Tamamlandı']];
  // Due dates are days from today, so "today" stays today whenever the demo runs.
  var tasks = [
    {title: 'Giriş ekranı metinleri', tag: 'Metin', tone: '', who: 'Elif Yılmaz', due: 0, state: 'todo'},
    {title: 'Mobil bildirim tasarımı', tag: 'Tasarım', tone: '', who: 'Can Aydın', due: 2, state: 'todo'},
    {title: 'Erişilebilirlik denetimi', tag: 'Kalite', tone: 'red', who: 'Zeynep Demir', due: 3, state: 'todo'},
    {title: 'Takvim senkronizasyonu', tag: 'Arka uç', tone: 'red', who: 'Mert Kaya', due: 0, state: 'doing'},
    {title: 'Sürüm 3.2 notları', tag: 'Belge', tone: '', who: 'Elif Yılmaz', due: 0, state: 'doing'},
    {title: 'Ödeme sayfası testleri', tag: 'Kalite', tone: 'green', who: 'Mert Kaya', due: -2, state: 'done'},
    {title: 'Karanlık tema renkleri', tag: 'Tasarım', tone: 'green', who: 'Can Aydın', due: -4, state: 'done'}];
  // Texts are lists of plain strings and [bold] pieces, built into the DOM without markup.
  var notes = [
    {text: [['Can Aydın'], ' seni ', ['Mobil bildirim tasarımı'], ' görevine atadı.'], when: '3 saat önce', unread: true},
    {text: [['Zeynep Demir'], ' bir yorumda senden bahsetti: “Elif, metinleri bugün bitirebilir miyiz?”'], when: '5 saat önce', unread: true},
    {text: [['Tasarım değerlendirmesi'], ' 14:00\'te başlıyor.'], when: 'Bugün', unread: true},
    {text: [['Sprint 14'], ' başladı: 23 görev, 9 gün.'], when: 'Pazartesi', unread: false},
    {text: [['Mert Kaya'], ', ', ['Ödeme sayfası testleri'], ' görevini tamamladı.'], when: 'Geçen hafta', unread: false}];
  var feed = [
    {text: ['Mert, ', ['Ödeme sayfası testleri'], ' görevini tamamladı'], when: '12 dk'},
    {text: ['Zeynep, ', ['Sürüm 3.2 notları'], ' belgesine yorum yaptı'], when: '1 sa'},
    {text: ['Can seni ', ['Mobil bildirim tasarımı'], ' görevine atadı'], when: '3 sa'},
    {text: ['Ayşe, ', ['Müşteri görüşmesi'], ' toplantısını planladı'], when: 'dün'}];
  var months = ['Ocak', 'Şubat', 'Mart', 'Nisan', 'Mayıs', 'Haziran', 'Temmuz', 'Ağustos', 'Eylül', 'Ekim', 'Kasım', 'Aralık'];
  var days = ['Pazar', 'Pazartesi', 'Salı', 'Çarşamba', 'Perşembe', 'Cuma', 'Cumartesi'];
  var checkIcon = '<svg viewBox="0 0 24 24"><path d="M5 12.5l4.5 4.5L19 7.5"/></svg>';

  function el(tag, cls, text) { var e = document.createElement(tag); if (cls) e.className = cls; if (text) e.textContent = text; return e; }
  function rich(parent, text) {
    text.forEach(function (piece) { parent.appendChild(typeof piece === 'string' ? document.createTextNode(piece) : el('b', '', piece[0])); });
    return parent;
  }
  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function dayOf(offset) { var d = new Date(); d.setHours(12, 0, 0, 0); d.setDate(d.getDate() + offset); return d; }
  function isoDay(offset) { var d = dayOf(offset); return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()); }
  function dueText(offset) {
    if (offset === 0) return 'Bugün';
    if (offset === 1) return 'Yarın';
    if (offset === -1) return 'Dün';
    var d = dayOf(offset); return d.getDate() + ' ' + months[d.getMonth()].slice(0, 3);
  }
  function longDate(d) { return d.getDate() + ' ' + months[d.getMonth()] + ' ' + d.getFullYear() + ', ' + days[d.getDay()]; }
  function stateName(state) { for (var i = 0; i < columns.length; i++) if (columns[i][0] === state) return columns[i][1]; return state; }

  // The counts the desktop client shows beside its tray entries.
  function dueToday(who) { return tasks.filter(function (t) { return t.state !== 'done' && t.due === 0 && (!who || t.who === who); }).length; }
  function unread() { return notes.filter(function (n) { return n.unread; }).length; }
  var published = null;
  function publishStats(always) {
    var stats = {bell: unread(), todo: dueToday()};
    if (!always && published && published.bell === stats.bell && published.todo === stats.todo) return;
    published = stats;
    var shell = window.__DORVAN_SHELL__;
    if (!shell || !shell.event || typeof shell.event.emit !== 'function') return;
    try {
      var done = shell.event.emit('dorvan-stats', stats);
      if (done && done.catch) done.catch(function () {});
    } catch (e) {}
  }

  function drawBoard() {
    var board = document.getElementById('board'); board.textContent = '';
    columns.forEach(function (c) {
      var mine = tasks.filter(function (t) { return t.state === c[0]; });
      var col = el('div', 'col'), h = el('h4', '', c[1]); h.appendChild(el('span', '', String(mine.length))); col.appendChild(h);
      mine.forEach(function (t) {
        var card = el('div', 'task' + (t.state === 'done' ? ' done' : '')), head = el('div', 'head'), meta = el('div', 'meta');
        var check = el('button', 'check'); check.type = 'button'; check.innerHTML = checkIcon;
        check.title = t.state === 'done' ? 'Tamamlandı' : 'Tamamlandı olarak işaretle';
        if (t.state !== 'done') check.addEventListener('click', function () { complete(t); });
        head.appendChild(check); head.appendChild(el('p', '', t.title)); card.appendChild(head);
        meta.appendChild(el('span', 'tag ' + t.tone, t.tag));
        meta.appendChild(el('span', t.state !== 'done' && t.due <= 0 ? 'soon' : '', dueText(t.due)));
        meta.appendChild(el('span', 'avatar', people[t.who] || '?')); card.appendChild(meta); col.appendChild(card);
      });
      board.appendChild(col);
    });
    drawCounts();
  }
  function drawCounts() {
    var open = tasks.filter(function (t) { return t.state !== 'done'; }).length, due = dueToday(), mine = dueToday(me);
    document.getElementById('open-count').textContent = String(open + 7);
    document.getElementById('due-count').textContent = String(due);
    document.getElementById('due-mine').textContent = mine ? mine + ' tanesi sende' : 'hiçbiri sende değil';
    document.getElementById('today').textContent = longDate(new Date()) + ' · ' + (due ? due + ' görev bugün bitiyor' : 'bugün biten görev yok');
    var n = unread(), badge = document.getElementById('bell-badge');
    badge.textContent = String(n); badge.hidden = n === 0;
  }
  function drawFeed() {
    var box = document.getElementById('feed'); box.textContent = '';
    feed.slice(0, 5).forEach(function (f) {
      var row = el('div', 'row'); row.appendChild(el('span', 'dot')); rich(row, f.text); row.appendChild(el('small', '', f.when)); box.appendChild(row);
    });
  }
  function drawNotes() {
    var box = document.getElementById('notes'); box.textContent = '';
    notes.slice(0, 12).forEach(function (n) {
      var row = el('div', 'note' + (n.unread ? ' unread' : '')), dot = el('span', 'dot'), text = el('div');
      dot.style.marginTop = '6px'; if (!n.unread) dot.style.background = '#C9C7C5';
      text.appendChild(rich(el('p'), n.text)); text.appendChild(el('small', '', n.when));
      row.appendChild(dot); row.appendChild(text); box.appendChild(row);
    });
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
  function toast(text) { var t = document.getElementById('toast'); t.textContent = text; t.style.display = 'block'; clearTimeout(toast.timer); toast.timer = setTimeout(function () { t.style.display = 'none'; }, 2500); }
  function route() { var m = /^#\/([a-z]+)$/.exec(location.hash); return m && labels.hasOwnProperty(m[1]) ? m[1] : 'home'; }
  // Looking at the list reads what is in it.
  function readAll() { notes.forEach(function (n) { n.unread = false; }); drawCounts(); publishStats(true); }
  function show() {
    var r = route();
    document.querySelectorAll('section').forEach(function (s) { s.classList.toggle('shown', s.id === r); });
    document.querySelectorAll('nav a').forEach(function (a) { a.classList.toggle('active', a.dataset.r === r); });
    document.getElementById('title').textContent = labels[r];
    document.body.dataset.route = r;
    if (r === 'notifications') { drawNotes(); readAll(); }
    if (window.dorvanReport) window.dorvanReport({type: 'route', route: r});
  }
  function complete(t) {
    t.state = 'done'; t.tone = 'green';
    feed.unshift({text: ['Sen, ', [t.title], ' görevini tamamladın'], when: 'şimdi'});
    drawBoard(); drawFeed(); toast('Görev tamamlandı: ' + t.title); publishStats(true);
  }

  // The team at work: something happens about every 20 seconds.
  var newTasks = [['Karşılama e-postası metni', 'Metin', 'Can Aydın'], ['Bildirim izni ekranı', 'Tasarım', 'Zeynep Demir'], ['Sürüm duyurusu taslağı', 'Belge', 'Ayşe Şahin']];
  var round = 0;
  function notify(text, feedText) {
    notes.unshift({text: text, when: 'şimdi', unread: true});
    if (feedText) feed.unshift({text: feedText, when: 'şimdi'});
    if (route() === 'notifications') { drawNotes(); notes[0].unread = false; }
  }
  function teamStep() {
    var step = round++ % 4;
    if (step === 0) {
      notify([['Zeynep Demir'], ', ', ['Erişilebilirlik denetimi'], ' görevine yorum ekledi: “Kontrast sorunlarını listeledim.”'],
             ['Zeynep, ', ['Erişilebilirlik denetimi'], ' görevine yorum yaptı']);
    } else if (step === 1) {
      var n = newTasks[Math.floor(round / 4) % newTasks.length];
      var open = tasks.some(function (t) { return t.title === n[0] && t.state !== 'done'; });
      if (!open) tasks.unshift({title: n[0], tag: n[1], tone: '', who: me, due: 0, state: 'todo'});
      notify([[n[2]], ' seni ', [n[0]], ' görevine atadı. Son tarih bugün.'], [n[2].split(' ')[0] + ' seni ', [n[0]], ' görevine atadı']);
    } else if (step === 2) {
      var theirs = tasks.filter(function (t) { return t.state !== 'done' && t.due === 0 && t.who !== me; })[0];
      if (theirs) {
        theirs.state = 'done'; theirs.tone = 'green';
        feed.unshift({text: [theirs.who.split(' ')[0] + ', ', [theirs.title], ' görevini tamamladı'], when: 'şimdi'});
      } else {
        notify([['Tasarım değerlendirmesi'], ' 15 dakika içinde başlıyor.']);
      }
    } else {
      notify([['Mert Kaya'], ' ', ['Günlük durum toplantısı'], ' notlarını paylaştı.'], ['Mert, ', ['Günlük durum toplantısı'], ' notlarını paylaştı']);
    }
    drawBoard(); drawFeed(); publishStats(false);
  }

  window.dorvanChatAc = function () {
    document.getElementById('chat').classList.add('open');
    if (window.dorvanReport) window.dorvanReport({type: 'chat'});
  };
  window.dorvanBoard = {tasks: tasks, stateName: stateName, isoDay: isoDay, dueText: dueText, longDate: longDate, toast: toast};
  document.getElementById('task-form').addEventListener('submit', function (e) {
    e.preventDefault();
    var who = document.getElementById('t-who').value, pri = document.getElementById('t-pri').value, due = document.getElementById('t-due').value;
    var offset = due ? Math.round((new Date(due + 'T12:00:00') - dayOf(0)) / 86400000) : 7;
    tasks.unshift({title: document.getElementById('t-title').value, tag: pri, tone: pri === 'Yüksek' ? 'red' : '', who: who, due: offset, state: 'todo'});
    this.reset(); drawBoard(); toast('Görev oluşturuldu'); publishStats(false); location.hash = '#/todoboard';
  });
  document.getElementById('compose').addEventListener('submit', function (e) {
    e.preventDefault(); var say = document.getElementById('say');
    if (say.value) { document.getElementById('msgs').appendChild(el('div', 'msg me', say.value)); say.value = ''; }
  });
  drawBoard(); drawFeed(); drawNotes(); drawCalendar(); show();
  publishStats(true);
  setInterval(teamStep, 20000);
  window.addEventListener('hashchange', show);
})();
</script>
)html";

// Exports and the print view.
constexpr const char* kExports = R"html(<script>
// Exports and the printable list, made the way web apps usually make them: a Blob behind a
// detached download link that is revoked in the same turn, and a print window written by hand.
(function () {
  var board = window.dorvanBoard;
  var header = ['Başlık', 'Durum', 'Etiket', 'Sorumlu', 'Son tarih'];
  function rows() {
    return board.tasks.map(function (t) { return [t.title, board.stateName(t.state), t.tag, t.who, board.isoDay(t.due)]; });
  }
  function fileName(ext) { return 'gorev-panosu-' + board.isoDay(0) + '.' + ext; }
  function download(name, blob) {
    var url = URL.createObjectURL(blob);
    var a = document.createElement('a');
    a.href = url; a.download = name;
    a.click();
    URL.revokeObjectURL(url);
    board.toast(name + ' indiriliyor');
  }

  function csv() {
    var quote = function (v) { v = String(v); return /[",\r\n]/.test(v) ? '"' + v.replace(/"/g, '""') + '"' : v; };
    var lines = [header].concat(rows()).map(function (r) { return r.map(quote).join(','); });
    // The byte order mark tells spreadsheet programs the text is UTF-8.
    return new Blob(['\ufeff' + lines.join('\r\n') + '\r\n'], {type: 'text/csv;charset=utf-8'});
  }
  function json() {
    var data = {pano: 'Görev panosu', ekip: 'Ürün Ekibi', disaAktarim: new Date().toISOString(),
                gorevler: board.tasks.map(function (t) { return {baslik: t.title, durum: board.stateName(t.state), etiket: t.tag, sorumlu: t.who, sonTarih: board.isoDay(t.due)}; })};
    return new Blob([JSON.stringify(data, null, 2) + '\n'], {type: 'application/json'});
  }

  // XLSX: an Office Open XML workbook with one sheet of inline strings, in a ZIP archive whose
  // entries are stored uncompressed.
  var crcTable = null;
  function crc32(bytes) {
    if (!crcTable) {
      crcTable = new Uint32Array(256);
      for (var n = 0; n < 256; n++) { var c = n; for (var k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1; crcTable[n] = c >>> 0; }
    }
    var crc = 0xFFFFFFFF;
    for (var i = 0; i < bytes.length; i++) crc = crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
    return (crc ^ 0xFFFFFFFF) >>> 0;
  }
  function zip(files, type) {
    var utf8 = new TextEncoder(), now = new Date(), parts = [], central = [], offset = 0;
    var time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
    var date = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
    function record(size, fields) {
      var v = new DataView(new ArrayBuffer(size));
      fields.forEach(function (f) { if (f[1] === 4) v.setUint32(f[0], f[2], true); else v.setUint16(f[0], f[2], true); });
      return v.buffer;
    }
    files.forEach(function (f) {
      var name = utf8.encode(f[0]), data = utf8.encode(f[1]), crc = crc32(data);
      // Version 2.0, UTF-8 names (bit 11), stored (method 0).
      parts.push(record(30, [[0, 4, 0x04034b50], [4, 2, 20], [6, 2, 0x0800], [8, 2, 0], [10, 2, time], [12, 2, date],
                             [14, 4, crc], [18, 4, data.length], [22, 4, data.length], [26, 2, name.length], [28, 2, 0]]), name, data);
      central.push(record(46, [[0, 4, 0x02014b50], [4, 2, 20], [6, 2, 20], [8, 2, 0x0800], [10, 2, 0], [12, 2, time], [14, 2, date],
                               [16, 4, crc], [20, 4, data.length], [24, 4, data.length], [28, 2, name.length], [30, 2, 0], [32, 2, 0],
                               [34, 2, 0], [36, 2, 0], [38, 4, 0], [42, 4, offset]]), name);
      offset += 30 + name.length + data.length;
    });
    var size = central.reduce(function (s, p) { return s + p.byteLength; }, 0);
    var end = record(22, [[0, 4, 0x06054b50], [4, 2, 0], [6, 2, 0], [8, 2, files.length], [10, 2, files.length], [12, 4, size], [16, 4, offset], [20, 2, 0]]);
    return new Blob(parts.concat(central, [end]), {type: type});
  }
  function xml(v) {
    return String(v).replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f]/g, '').replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }
  function xlsx() {
    var ns = 'http://schemas.openxmlformats.org/', head = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
    var sheetRows = [header].concat(rows()).map(function (r, i) {
      return '<row r="' + (i + 1) + '">' + r.map(function (v, j) {
        return '<c r="' + 'ABCDE'.charAt(j) + (i + 1) + '" t="inlineStr"' + (i === 0 ? ' s="1"' : '') + '><is><t>' + xml(v) + '</t></is></c>';
      }).join('') + '</row>';
    }).join('');
    var widths = [34, 16, 12, 18, 12].map(function (w, j) { return '<col min="' + (j + 1) + '" max="' + (j + 1) + '" width="' + w + '" customWidth="1"/>'; }).join('');
    return zip([
      ['[Content_Types].xml', head + '<Types xmlns="' + ns + 'package/2006/content-types">' +
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
        '<Default Extension="xml" ContentType="application/xml"/>' +
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' +
        '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>'],
      ['_rels/.rels', head + '<Relationships xmlns="' + ns + 'package/2006/relationships">' +
        '<Relationship Id="rId1" Type="' + ns + 'officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>'],
      ['xl/workbook.xml', head + '<workbook xmlns="' + ns + 'spreadsheetml/2006/main" xmlns:r="' + ns + 'officeDocument/2006/relationships">' +
        '<sheets><sheet name="Görevler" sheetId="1" r:id="rId1"/></sheets></workbook>'],
      ['xl/_rels/workbook.xml.rels', head + '<Relationships xmlns="' + ns + 'package/2006/relationships">' +
        '<Relationship Id="rId1" Type="' + ns + 'officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>' +
        '<Relationship Id="rId2" Type="' + ns + 'officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>'],
      ['xl/styles.xml', head + '<styleSheet xmlns="' + ns + 'spreadsheetml/2006/main">' +
        '<fonts count="2"><font><sz val="11"/></font><font><b/><sz val="11"/></font></fonts>' +
        '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>' +
        '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
        '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
        '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>' +
        '<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>' +
        '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>'],
      ['xl/worksheets/sheet1.xml', head + '<worksheet xmlns="' + ns + 'spreadsheetml/2006/main"><cols>' + widths + '</cols><sheetData>' +
        sheetRows + '</sheetData></worksheet>']
    ], 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet');
  }

  var makers = {csv: csv, xlsx: xlsx, json: json};
  document.querySelectorAll('[data-export]').forEach(function (b) {
    b.addEventListener('click', function () { var kind = b.dataset.export; download(fileName(kind), makers[kind]()); });
  });

  function printable() {
    var html = function (v) { return String(v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;'); };
    var now = new Date(), open = board.tasks.filter(function (t) { return t.state !== 'done'; });
    var today = open.filter(function (t) { return t.due === 0; }).length;
    var out = '<!DOCTYPE html><html lang="tr"><head><meta charset="utf-8"><title>Görev panosu · Ürün Ekibi</title><style>' +
      'body{font:13px/1.5 Inter,"Segoe UI",Cantarell,"Noto Sans","DejaVu Sans",sans-serif;color:#181818;max-width:820px;margin:0 auto;padding:36px 44px}' +
      '@media print{body{max-width:none;padding:0}}' +
      'header{display:flex;justify-content:space-between;align-items:flex-end;border-bottom:2px solid #0176D3;padding-bottom:12px}' +
      'h1{font-size:22px;margin:0}.muted{color:#706E6B}.sum{margin:14px 0 4px}' +
      'h2{font-size:14px;margin:24px 0 6px;color:#0176D3}table{width:100%;border-collapse:collapse;table-layout:fixed}' +
      'th:nth-child(1){width:16px}th:nth-child(2){width:46%}th:nth-child(3){width:16%}th:nth-child(4){width:20%}' +
      'th,td{text-align:left;padding:7px 8px;border-bottom:1px solid #E5E5E5}th{font-size:11px;text-transform:uppercase;letter-spacing:.05em;color:#706E6B}' +
      'td.box{width:16px}.box i{display:inline-block;width:11px;height:11px;border:1.5px solid #706E6B;border-radius:3px;vertical-align:-1px}' +
      '.done td{color:#706E6B}.done .box i{background:#2E844A;border-color:#2E844A}.soon{color:#BA0517;font-weight:600}' +
      'footer{margin-top:30px;padding-top:10px;border-top:1px solid #E5E5E5;font-size:11px;color:#706E6B;display:flex;justify-content:space-between}' +
      '@page{margin:16mm}</style></head><body>' +
      '<header><div><h1>Görev panosu</h1><div class="muted">Ürün Ekibi · Sprint 14</div></div><div class="muted">' + board.longDate(now) + '</div></header>' +
      '<p class="sum">' + board.tasks.length + ' görev · ' + open.length + ' açık · ' + today + ' tanesi bugün bitiyor</p>';
    [['todo', 'Yapılacak'], ['doing', 'Devam ediyor'], ['done', 'Tamamlandı']].forEach(function (c) {
      var list = board.tasks.filter(function (t) { return t.state === c[0]; });
      out += '<h2>' + c[1] + ' (' + list.length + ')</h2><table><tr><th></th><th>Görev</th><th>Etiket</th><th>Sorumlu</th><th>Son tarih</th></tr>';
      list.forEach(function (t) {
        var soon = t.state !== 'done' && t.due <= 0;
        out += '<tr' + (t.state === 'done' ? ' class="done"' : '') + '><td class="box"><i></i></td><td>' + html(t.title) + '</td><td>' + html(t.tag) +
          '</td><td>' + html(t.who) + '</td><td' + (soon ? ' class="soon"' : '') + '>' + html(board.dueText(t.due)) + '</td></tr>';
      });
      out += '</table>';
    });
    return out + '<footer><span>Dorvan · Ürün Ekibi</span><span>Yazdırılma: ' + now.toLocaleString('tr-TR') + '</span></footer></body></html>';
  }
  document.getElementById('print').addEventListener('click', function () {
    var w = window.open('');
    if (!w) { board.toast('Yazdırma penceresi açılamadı'); return; }
    w.document.write(printable());
    w.document.close();
    w.print();
  });
})();
</script>
)html";

}  // namespace

// The scripts share one tasks array: the body script must change it in place, as replacing it
// would leave window.dorvanBoard.tasks with the old one. Exports read it at the moment of the
// click. For XLSX, zip() stores entries uncompressed, so both size fields are equal, and each
// central record holds the offset of its local header. A local entry takes 30 bytes plus name and
// data: after "[Content_Types].xml", 19 bytes long, the next begins at 49 plus the data length.
// Lengths are counted in UTF-8 bytes, not characters. A new column needs another letter in 'ABCDE'
// and another width.
std::string demo_workspace_page() {
    // The order matters: kHead leaves the head element open, the reporter script goes inside it,
    // and kBody begins by closing it. That way the reporter script has run before show() reports
    // the first route. kExports comes after kBody because it reads window.dorvanBoard and looks up
    // the export and print buttons as soon as it runs. The last literal closes the body and html
    // elements that the constants leave open. None of the script text may contain a literal
    // closing script tag, even in a JavaScript string, as the HTML parser would end the script
    // there.
    return std::string(kHead) + reporter_script() + kBody + kExports + "</body>\n</html>\n";
}

}  // namespace dorvan::test
