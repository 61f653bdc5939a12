/*
 * Fills a fixed JavaScript template with the message-handler name, the bridge global's name and
 * the API base URL. The resulting script defines a frozen, non-writable global with invoke and
 * apiBaseUrl. invoke sends each command as JSON over the web view's message channel and resolves
 * with the host's value or rejects with its error. A window click listener hands qualifying
 * external links to the host's shell_open command.
 */
#include "platform/gtk/page_scripts.h"

#include <nlohmann/json.hpp>

namespace tesela::platform {

std::string bridgeScript(const std::string& apiBaseUrl) {
  // The script returns early when the channel is absent. The click listener ignores clicks that a
  // handler already cancelled, clicks with a button other than the left one, and clicks with Meta
  // or Alt held. Otherwise it takes the first a or area with an href on the composed path and acts
  // only if the link or its document's base targets _blank, or Ctrl or Shift is held. It diverts
  // only http, https, mailto and tel URLs, and it swallows shell_open failures.
  static const char* kTemplate = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.@HANDLER@;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  function invoke(command, args) {
    var message;
    try {
      message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject('Los argumentos de la orden no se pueden enviar al anfitrión.');
    }
    return post(message).then(function (answer) {
      var r = JSON.parse(answer);
      if (r.ok) return r.value;
      throw r.error;
    });
  }
  Object.defineProperty(window, '@GLOBAL@', {
    value: Object.freeze({ invoke: invoke, apiBaseUrl: @API@ }),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  // External links: looked at after the page's own handlers (bubbling up to the window).
  var external = /^(https?|mailto|tel):$/i;
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    var link = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.nodeType === 1 && (node.localName === 'a' || node.localName === 'area') && node.hasAttribute('href')) {
        link = node;
        break;
      }
    }
    if (!link || !link.href) return;
    var target = link.getAttribute('target');
    if (!target) {
      var base = link.ownerDocument && link.ownerDocument.querySelector('base[target]');
      target = base ? base.getAttribute('target') : '';
    }
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(link.href);
    } catch (e) {
      return;
    }
    if (!external.test(url.protocol)) return;
    event.preventDefault();
    invoke('shell_open', { url: url.href }).catch(function () {});
  });
})();
)JS";
  std::string s = kTemplate;
  // Each search resumes after the inserted value, so text just put in is not searched again for
  // the placeholder.
  auto put = [&s](const std::string& key, const std::string& value) {
    for (size_t p = s.find(key); p != std::string::npos; p = s.find(key, p + value.size())) s.replace(p, key.size(), value);
  };
  put("@HANDLER@", kMessageHandler);
  put("@GLOBAL@", kBridgeGlobal);
  put("@API@", nlohmann::json(apiBaseUrl).dump());
  return s;
}

}  // namespace tesela::platform
