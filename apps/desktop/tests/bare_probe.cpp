// The floor the host's start-up is measured against: a plain GTK window with a WebKitGTK view
// painting a one-line page, timed and weighed as the host is. Prints one JSON line.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>

#include "probe_measure.h"

using namespace tesela::probe;

namespace {

// Filled in by the asynchronous JavaScript callback. done is what pump waits on.
struct Eval {
  bool done = false;
  std::string text;
};

// Runs one non-blocking iteration of the default main context at a time, sleeping 1 ms between
// iterations, until done() is true. Returns false once timeoutMs has passed. done() is
// re-evaluated on every round, so it may itself run JavaScript.
bool pump(const std::function<bool()>& done, int timeoutMs) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Runs body as a JavaScript function and waits up to 2 s for it. Returns the result as text, or an
// empty string when the call fails or no result arrives.
std::string evaluate(WebKitWebView* view, const char* body) {
  Eval e;
  webkit_web_view_call_async_javascript_function(
      view, body, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* e = static_cast<Eval*>(data);
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value) {
          gchar* s = jsc_value_to_string(value);
          e->text = s ? s : "";
          g_free(s);
          g_object_unref(value);
        }
        e->done = true;
      },
      &e);
  pump([&] { return e.done; }, 2000);
  return e.text;
}

}  // namespace

int main() {
  const double started = processStartEpoch();
  // A fresh HOME and fresh XDG folders keep WebKit from reusing data or caches from an earlier
  // run, so every measurement starts cold.
  char home[] = "/tmp/tesela-bare-XXXXXX";
  if (!mkdtemp(home)) return 2;
  setenv("HOME", home, 1);
  setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (std::string(home) + "/cache").c_str(), 1);
  const long mainMs = msSince(started);
  if (!gtk_init_check(nullptr, nullptr)) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  const long windowMs = msSince(started);
  webkit_web_view_load_html(view, "<!doctype html><html lang=\"es-MX\"><body><div id=\"root\"><p>Tesela</p></div></body></html>",
                            "about:blank");
  long firstPaintMs = -1;
  // The page returns 0 until first-contentful-paint has been recorded. Once it appears, its
  // absolute time (timeOrigin + startTime, in ms) minus the process start (started, in seconds,
  // times 1000) gives firstPaintMs. Gives up after 30 s.
  pump(
      [&] {
        const std::string at = evaluate(view,
                                        "const p = performance.getEntriesByName('first-contentful-paint')[0];"
                                        "return p ? performance.timeOrigin + p.startTime : 0");
        const double ms = std::atof(at.c_str());
        if (ms <= 0) return false;
        firstPaintMs = static_cast<long>(ms - started * 1000.0);
        return true;
      },
      30000);
  // Offset of the page's navigation start from process start, in ms, using the same conversion as
  // firstPaintMs.
  const long navigationStartMs = static_cast<long>(std::atof(evaluate(view, "return performance.timeOrigin").c_str()) - started * 1000.0);
  pump([] { return false; }, 1500);  // the same settling time as the host before counting memory
  // The tree's memory is reported in KiB and divided by 1024 with integer division, so 2047 KiB
  // prints as 1 MiB.
  const Memory m = treeMemory();
  // firstPaintMs is printed as JSON null when no paint was observed.
  std::printf(
      "{\"mainMs\":%ld,\"windowMs\":%ld,\"navigationStartMs\":%ld,\"firstPaintMs\":%s,\"rssMiB\":%ld,\"pssMiB\":%ld,\"processes\":%d}\n", mainMs,
      windowMs, navigationStartMs, firstPaintMs < 0 ? "null" : std::to_string(firstPaintMs).c_str(), m.rssKiB / 1024, m.pssKiB / 1024,
      m.processes);
  gtk_widget_destroy(window);
  std::filesystem::remove_all(home);
  // Exits with 1 when no paint was seen, and with 2 on an earlier setup failure.
  return firstPaintMs < 0 ? 1 : 0;
}
