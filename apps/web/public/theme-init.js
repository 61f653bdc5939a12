// Runs before the first paint, as a file because the policy admits no inline script.
(function () {
  var preference = 'system';
  try {
    var stored = window.localStorage.getItem('tsl.theme');
    if (stored === 'light' || stored === 'dark') preference = stored;
  } catch (e) {
    preference = 'system';
  }
  var dark =
    preference === 'dark' ||
    (preference === 'system' && !!window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches);
  var theme = dark ? 'dark' : 'light';
  var root = document.documentElement;
  root.setAttribute('data-theme', theme);
  root.style.colorScheme = theme;
  if (preference !== 'system') {
    var metas = document.querySelectorAll('meta[name="theme-color"]');
    for (var i = 0; i < metas.length; i++) metas[i].setAttribute('content', dark ? '#19191b' : '#fdfdfd');
  }
})();
