/*
 * Hosts the interface in a GTK window with a WebKitGTK view. The bundle is served from a private
 * URI scheme, and each HTML response carries a freshly built content-security policy. A bridge
 * script injected only into pages of that origin sends messages, and onMessage passes them to the
 * command bridge after checking the page's origin. Impl holds the view, the context and bridge
 * references and the dialogs still open, and its static callbacks handle page dialogs,
 * notifications, permissions and navigation. Other threads reach the window through postToMain,
 * which chooseSavePath uses to run the save dialog while its caller waits, and automation builds
 * add hooks that pump the main loop until results arrive.
 */
#include "platform/gtk/gtk_window.h"

#include <future>

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>

#include "app/commands.h"
#include "platform/gtk/page_scripts.h"

#ifndef TESELA_WEBKIT_EXEC_DIR
// Directory searched for the WebKit helper when the build sets none and WEBKIT_EXEC_PATH is unset
// or empty.
#define TESELA_WEBKIT_EXEC_DIR "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1"
#endif

namespace tesela::platform {
namespace {

// False for a null string, so URIs that WebKit has not set yet can be passed straight in.
bool startsWith(const char* s, const char* prefix) { return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Runs a posted task once on the main loop, frees it and returns G_SOURCE_REMOVE so the idle
// source does not repeat.
gboolean runPosted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  delete fn;
  return G_SOURCE_REMOVE;
}

}  // namespace

// The task moves to the heap and is owned by runPosted from here on; g_idle_add_full may be called
// from any thread.
void postToMain(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, new std::function<void()>(std::move(fn)), nullptr);
}

// The helper is checked around gtk_init_check. With no display and no helper, the missing runtime
// is reported. A missing helper with a working display is also flagged runtimeMissing, so main
// shows the install help.
void initToolkit() {
  // WebKitGTK runs pages in helper processes; without them no window can show the interface.
  const char* dir = std::getenv("WEBKIT_EXEC_PATH");
  std::string helper = std::string(dir && *dir ? dir : TESELA_WEBKIT_EXEC_DIR) + "/WebKitWebProcess";
  struct stat st {};
  const bool runtime = ::stat(helper.c_str(), &st) == 0;
  if (!gtk_init_check(nullptr, nullptr)) {
    if (!runtime) throw StartError("no se encontró WebKitGTK 4.1 (" + helper + ")", true);
    throw StartError("no se pudo abrir la pantalla (¿hay una sesión gráfica? revisa DISPLAY o WAYLAND_DISPLAY)");
  }
  if (!runtime) throw StartError("no se encontró WebKitGTK 4.1 (" + helper + ")", true);
}

void showRuntimeMissing(const std::string& text) {
  // Without a display no dialog can be shown; the text has already gone to standard error.
  if (!gdk_display_get_default()) return;
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Tesela");
  gtk_dialog_add_button(GTK_DIALOG(box), "Aceptar", GTK_RESPONSE_OK);
  // Runs its own loop until the button is pressed, before the program exits.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

PageServices desktopServices() {
  PageServices s;
  // Launch failures are only logged.
  s.openExternal = [](const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      g_warning("no se pudo abrir %s: %s", url.c_str(), error ? error->message : "");
      g_clear_error(&error);
    }
  };
  // Turns the path into a file URI for the default program; conversion or launch failures are
  // ignored.
  s.openFile = [](const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    g_free(uri);
  };
  s.notify = [](const std::string& title, const std::string& body) {
    // Sends one Notify call on the session bus without waiting for an answer, with these
    // arguments: app name, replaces-id 0 for a new notification, icon, summary, body, no actions,
    // no hints and the server's default timeout.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", "Tesela", 0u, "mx.tesela.app", title.c_str(), body.c_str(),
                                         nullptr, nullptr, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_object_unref(bus);
  };
  return s;
}

// State behind the window. context and bridge are references, so both must outlive the window;
// openConfirm and openSave point at dialogs awaiting an answer and are cleared when those dialogs
// answer.
struct GtkWebViewWindow::Impl {
  const app::AppContext& context;
  bridge::CommandBridge& bridge;
  PageServices services;
  GtkWidget* window = nullptr;
  WebKitWebContext* webContext = nullptr;
  WebKitUserContentManager* content = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* openConfirm = nullptr;
  GtkWidget* openSave = nullptr;
  std::string lastPolicy;
  bool loaded = false;

  Impl(const app::AppContext& c, bridge::CommandBridge& b, PageServices s)
      : context(c), bridge(b), services(std::move(s)) {}

  bool ownPage() const {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return startsWith(uri, (context.origin + "/").c_str());
  }

  // --- the bundle under the private origin ---
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<bundle::File> file;
    // Requests outside the private origin never reach the bundle and fail as not found.
    if (startsWith(uri, (self->context.origin + "/").c_str())) {
      file = self->context.bundle.serve(webkit_uri_scheme_request_get_path(request));
    }
    if (!file) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "recurso no disponible");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    const gsize size = file->body.size();
    // The body is copied into GBytes because `file` is destroyed when this callback returns.
    GBytes* bytes = g_bytes_new_take(g_memdup2(file->body.data(), size), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, file->contentType.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", file->contentType.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    if (file->html) {
      // A fresh nonce for every page load admits only the host's own injected scripts.
      self->lastPolicy =
          app::contentSecurityPolicy(self->context.policy, self->context.bundle.scriptHashes(), app::newNonce());
      // lastPolicy keeps the text so automation can read the policy of the latest page.
      soup_message_headers_append(headers, "Content-Security-Policy", self->lastPolicy.c_str());
      soup_message_headers_append(headers, "Cache-Control", "no-cache");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The local references are dropped once the request has been finished with the response.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // --- command bridge ---
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The answer is made in the context of the message; both stay alive until it is sent.
    JSCContext* ctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // answer must run exactly once: it sends the text and releases the context and reply
    // references taken here.
    auto answer = [reply, ctx](const std::string& text) {
      JSCValue* v = jsc_value_new_string(ctx, text.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      g_object_unref(ctx);
      webkit_script_message_reply_unref(reply);
    };
    // Kept alive past this callback because commands that run off the main thread answer later.
    webkit_script_message_reply_ref(reply);
    if (!self->ownPage() || !jsc_value_is_string(value)) {
      // Pages of other origins never reach the host's commands.
      answer(R"({"ok":false,"error":"El anfitrión solo atiende a las páginas de Tesela."})");
      // TRUE tells WebKit the reply is handled here, now or later.
      return TRUE;
    }
    gchar* message = jsc_value_to_string(value);
    std::string text = message ? message : "";
    g_free(message);
    // The bridge calls answer on the window's thread, either at once or after an off-thread
    // command ends.
    self->bridge.callMessage(text, answer);
    return TRUE;
  }

  // --- page services ---
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    const char* text = webkit_script_dialog_get_message(dialog);
    // TRUE keeps WebKit from showing its own dialog; prompts and other types return FALSE and get
    // WebKit's default handling.
    if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
      // Nothing waits for an alert: the box stays until dismissed while the page goes on.
      GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(self->window), GTK_DIALOG_DESTROY_WITH_PARENT,
                                              GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", text);
      gtk_window_set_title(GTK_WINDOW(box), self->context.productName.c_str());
      gtk_dialog_add_button(GTK_DIALOG(box), "Aceptar", GTK_RESPONSE_OK);
      g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
      gtk_widget_show(box);
      return TRUE;
    }
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
      // The page's confirm waits until the box is answered; only OK counts as yes.
      webkit_script_dialog_ref(dialog);
      GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(self->window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                              GTK_BUTTONS_NONE, "%s", text);
      gtk_window_set_title(GTK_WINDOW(box), self->context.productName.c_str());
      gtk_dialog_add_button(GTK_DIALOG(box), "Cancelar", GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(box), "Aceptar", GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
      // self travels as object data because the handler's data slot carries the script dialog.
      g_object_set_data(G_OBJECT(box), "tesela-self", self);
      g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer sd) {
                         auto* s = static_cast<Impl*>(g_object_get_data(G_OBJECT(d), "tesela-self"));
                         auto* script = static_cast<WebKitScriptDialog*>(sd);
                         webkit_script_dialog_confirm_set_confirmed(script, response == GTK_RESPONSE_OK);
                         webkit_script_dialog_close(script);
                         webkit_script_dialog_unref(script);
                         // Clears openConfirm only while it still points at this box.
                         if (s && s->openConfirm == GTK_WIDGET(d)) s->openConfirm = nullptr;
                         gtk_widget_destroy(GTK_WIDGET(d));
                       }),
                       dialog);
      self->openConfirm = box;
      gtk_widget_show(box);
      return TRUE;
    }
    return FALSE;
  }

  static gboolean onShowNotification(WebKitWebView*, WebKitNotification* n, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* title = webkit_notification_get_title(n);
    const char* body = webkit_notification_get_body(n);
    // A missing title or body becomes an empty string.
    if (self->services.notify) self->services.notify(title ? title : "", body ? body : "");
    return TRUE;  // a click on it does not reach the page
  }

  static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const bool own = self->ownPage();
    // Only the window's own pages get anything: notifications, and a microphone request with no
    // camera. Camera, audio with video and every other request are denied.
    if (own && (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) ||
                (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) &&
                 webkit_user_media_permission_is_for_audio_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request)) &&
                 !webkit_user_media_permission_is_for_video_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))))) {
      webkit_permission_request_allow(request);  // notifications, and the microphone for minutes
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }

  static void onInitNotificationPermissions(WebKitWebContext* ctx, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Grants notifications to the private origin in advance, so the page finds permission already
    // given.
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri((self->context.origin + "/").c_str());
    GList* allowed = g_list_append(nullptr, origin);
    webkit_web_context_initialize_notification_permissions(ctx, allowed, nullptr);
    g_list_free(allowed);
    webkit_security_origin_unref(origin);
  }

  void openBlob(const char* uri) {
    // Generated files (PDFs) open in the person's default program, saved under a private folder.
    WebKitDownload* download = webkit_web_view_download_uri(view, uri);
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer) -> gboolean {
                       // Each download gets a new private temporary directory; if none can be
                       // made, FALSE leaves the destination to WebKit.
                       gchar* dir = g_dir_make_tmp("tesela-XXXXXX", nullptr);
                       if (!dir) return FALSE;
                       std::string name = suggested && *suggested ? g_path_get_basename(suggested) : "documento";
                       // A name with no dot gets ".pdf": a suggested "informe" is saved as
                       // "informe.pdf".
                       if (name.find('.') == std::string::npos) name += ".pdf";
                       gchar* path = g_build_filename(dir, name.c_str(), nullptr);
                       webkit_download_set_destination(d, path);
                       g_free(path);
                       g_free(dir);
                       return TRUE;
                     }),
                     nullptr);
    // `this` is passed as data, so Impl must still exist when the download finishes.
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer sd) {
                       auto* s = static_cast<Impl*>(sd);
                       const char* dest = webkit_download_get_destination(d);
                       if (dest && s->services.openFile) s->services.openFile(dest);
                     }),
                     this);
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Other decisions, such as responses, keep WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string own = self->context.origin + "/";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // The program has one window: generated files open outside, addresses in the browser.
      webkit_policy_decision_ignore(decision);
      // Blob URIs are downloaded and opened; other addresses go to the default program only when
      // app::externallyOpenable accepts them.
      if (startsWith(uri, "blob:")) self->openBlob(uri);
      else if (uri && app::externallyOpenable(uri) && self->services.openExternal) self->services.openExternal(uri);
      return TRUE;
    }
    // The window's own pages and local schemes navigate normally inside the view.
    if (startsWith(uri, own.c_str()) || startsWith(uri, "about:") || startsWith(uri, "blob:") ||
        startsWith(uri, "data:")) {
      return FALSE;
    }
    // Another site never replaces the interface inside the window (it would get the bridge).
    webkit_policy_decision_ignore(decision);
    // An outside address is handed on only for a user gesture, so a script redirect opens nothing.
    if (uri && app::externallyOpenable(uri) && self->services.openExternal &&
        webkit_navigation_action_is_user_gesture(action)) {
      self->services.openExternal(uri);
    }
    return TRUE;
  }

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Read by waitForLoad; load resets it before each navigation.
    if (event == WEBKIT_LOAD_FINISHED) static_cast<Impl*>(data)->loaded = true;
  }

  static void onTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* title = webkit_web_view_get_title(view);
    // An empty page title falls back to the configured window title.
    gtk_window_set_title(GTK_WINDOW(self->window),
                         title && *title ? title : self->context.window.title.c_str());
  }

  void setIcon() {
    // The icon comes from the bundle; a missing or corrupt entry leaves the window without one.
    const bundle::Entry* entry = context.bundle.find(context.window.iconPath);
    if (!entry) return;
    auto png = bundle::decompress(*entry);
    if (!png) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(GTK_WINDOW(window), icon);
    } else {
      // The loader is closed on failure too, before it is released.
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
};

GtkWebViewWindow::GtkWebViewWindow(const app::AppContext& context, bridge::CommandBridge& bridge,
                                   PageServices services)
    : impl_(std::make_unique<Impl>(context, bridge, std::move(services))) {
  Impl& s = *impl_;
  // Storage lives per user in a folder named after the application, so it survives updates.
  gchar* dataDir = g_build_filename(g_get_user_data_dir(), context.identifier.c_str(), nullptr);
  gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), context.identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
  g_free(dataDir);
  g_free(cacheDir);
  s.webContext = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!s.webContext) throw StartError("no se pudo crear el contexto de la vista web");
  webkit_web_context_set_cache_model(s.webContext, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme = context.origin.substr(0, context.origin.find(':'));
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.webContext);
  // Registered as secure and CORS-enabled; the handler below gets &s, which lives as long as this
  // object.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(s.webContext, scheme.c_str(), &Impl::onSchemeRequest, &s, nullptr);
  g_signal_connect(s.webContext, "initialize-notification-permissions",
                   G_CALLBACK(&Impl::onInitNotificationPermissions), &s);

  s.content = webkit_user_content_manager_new();
  // Messages with a reply arrive on the signal whose detail is the handler name.
  webkit_user_content_manager_register_script_message_handler_with_reply(s.content, kMessageHandler, nullptr);
  g_signal_connect(s.content, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(&Impl::onMessage), &s);
  const std::string pattern = context.origin + "/*";
  const gchar* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(bridgeScript(context.apiBaseUrl).c_str(),
                                                    WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(s.content, script);
  webkit_user_script_unref(script);
#ifdef TESELA_AUTOMATION
  // Automation builds also record each content-security violation in window.__tslViolations for
  // tests to read.
  WebKitUserScript* probe = webkit_user_script_new(
      "window.__tslViolations = [];"
      "document.addEventListener('securitypolicyviolation', function (e) {"
      "  window.__tslViolations.push(e.violatedDirective + ' ' + e.blockedURI + ' ' + e.sourceFile + ':' + e.lineNumber + ' ' + e.sample); });",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(s.content, probe);
  webkit_user_script_unref(probe);
#endif

  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.webContext, "user-content-manager",
                                        s.content, nullptr));
  if (!s.view) throw StartError("no se pudo crear la vista web");
  WebKitSettings* settings = webkit_web_view_get_settings(s.view);
  // No developer tools, no windows opened by script on its own, and no swipe navigation.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  g_signal_connect(s.view, "script-dialog", G_CALLBACK(&Impl::onScriptDialog), &s);
  g_signal_connect(s.view, "show-notification", G_CALLBACK(&Impl::onShowNotification), &s);
  g_signal_connect(s.view, "permission-request", G_CALLBACK(&Impl::onPermissionRequest), &s);
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(&Impl::onDecidePolicy), &s);
  g_signal_connect(s.view, "load-changed", G_CALLBACK(&Impl::onLoadChanged), &s);
  g_signal_connect(s.view, "notify::title", G_CALLBACK(&Impl::onTitle), &s);

  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(s.window, context.window.label.c_str());
  gtk_window_set_title(GTK_WINDOW(s.window), context.window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(s.window), context.window.width, context.window.height);
  GdkGeometry hints{};
  hints.min_width = context.window.minWidth;
  hints.min_height = context.window.minHeight;
  // The minimum size is enforced through geometry hints.
  gtk_window_set_geometry_hints(GTK_WINDOW(s.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(s.window), context.window.resizable);
  gtk_window_set_decorated(GTK_WINDOW(s.window), context.window.decorated);
  if (context.window.centred) gtk_window_set_position(GTK_WINDOW(s.window), GTK_WIN_POS_CENTER);
  s.setIcon();
  gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
  // On destroy the pointers are cleared so close and the automation calls skip them, and a running
  // main loop is ended, which makes run return.
  g_signal_connect(s.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                     auto* self = static_cast<Impl*>(d);
                     self->window = nullptr;
                     self->view = nullptr;
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   &s);
}

// close destroys the window and the view inside it; the content manager and web context made by
// the constructor are released here.
GtkWebViewWindow::~GtkWebViewWindow() {
  close();
  if (impl_->content) g_object_unref(impl_->content);
  if (impl_->webContext) g_object_unref(impl_->webContext);
}

void GtkWebViewWindow::close() {
  if (impl_->window) {
    GtkWidget* w = impl_->window;
    // The destroy handler sets impl_->window to null, so a second close does nothing.
    gtk_widget_destroy(w);
  }
}

void GtkWebViewWindow::load(const std::string& path) {
  // Cleared so that waitForLoad waits for this navigation, not the previous one.
  impl_->loaded = false;
  // The first load starts the web process; showing the window afterwards overlaps the two.
  webkit_web_view_load_uri(impl_->view, (impl_->context.origin + path).c_str());
  // Shown only the first time; later loads leave the window as it is.
  if (impl_->window && !gtk_widget_get_visible(impl_->window)) {
    gtk_widget_show_all(impl_->window);
    gtk_window_present(GTK_WINDOW(impl_->window));
  }
}

// Blocks until the destroy handler quits the loop; returns 0 at once when there is no window.
int GtkWebViewWindow::run() {
  if (impl_->window) gtk_main();
  return 0;
}

using SaveDone = std::function<void(std::optional<std::string>)>;

// Blocks its caller until the dialog is answered on the window's thread; called on that thread, it
// would wait for a task that cannot run. The promise is shared with the posted task, and `done`
// belongs to the dialog until the response handler or answerSave calls and deletes it.
std::optional<std::string> GtkWebViewWindow::chooseSavePath(const std::string& suggestedName) {
  using Done = SaveDone;
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = answer->get_future();
  Impl* self = impl_.get();
  postToMain([self, suggestedName, answer] {
    GtkWidget* chooser = gtk_file_chooser_dialog_new("Guardar archivo", GTK_WINDOW(self->window), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                     "Cancelar", GTK_RESPONSE_CANCEL, "Guardar", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggestedName.c_str());
    g_object_set_data(G_OBJECT(chooser), "tesela-self", self);
    auto* done = new Done([answer](std::optional<std::string> path) { answer->set_value(std::move(path)); });
    g_object_set_data(G_OBJECT(chooser), "tesela-done", done);
    // Only an accepted response with a file name yields a path; cancel, closing the box or no name
    // gives nullopt.
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                       auto* finish = static_cast<Done*>(data);
                       std::optional<std::string> path;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                         if (chosen) path = chosen;
                         g_free(chosen);
                       }
                       auto* s = static_cast<Impl*>(g_object_get_data(G_OBJECT(d), "tesela-self"));
                       if (s && s->openSave == GTK_WIDGET(d)) s->openSave = nullptr;
                       (*finish)(std::move(path));
                       delete finish;
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     done);
    self->openSave = chooser;
    gtk_widget_show(chooser);
  });
  return future.get();
}

#ifdef TESELA_AUTOMATION
namespace {
// Result slot shared between an asynchronous WebKit callback and the loop that waits for it.
struct Pending {
  bool done = false;
  std::string result;
  cairo_surface_t* surface = nullptr;
};
}  // namespace

// Pumps the default main context without blocking, sleeping 1 ms between passes, until done is
// true or the deadline passes; timeoutMs 500 puts the deadline 500,000 microseconds ahead.
bool GtkWebViewWindow::waitFor(const std::function<bool()>& done, int timeoutMs) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

bool GtkWebViewWindow::waitForLoad(int timeoutMs) {
  return waitFor([this] { return impl_->loaded; }, timeoutMs);
}

std::string GtkWebViewWindow::evaluate(const std::string& body, int timeoutMs) {
  // Shared with the callback, which may arrive after a timeout.
  auto* pending = new std::shared_ptr<Pending>(std::make_shared<Pending>());
  // This local copy keeps Pending alive after a timeout; the heap holder belongs to the callback,
  // which deletes it.
  std::shared_ptr<Pending> p = *pending;
  webkit_web_view_call_async_javascript_function(
      impl_->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* holder = static_cast<std::shared_ptr<Pending>*>(data);
        Pending& p = **holder;
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          p.result = std::string("ERROR: ") + (error ? error->message : "?");
          g_clear_error(&error);
        } else {
          // Results come back as JSON text, undefined as the word "undefined", and failures as
          // "ERROR: " followed by the message.
          gchar* json = jsc_value_is_undefined(value) ? g_strdup("undefined") : jsc_value_to_json(value, 0);
          p.result = json ? json : "null";
          g_free(json);
          g_object_unref(value);
        }
        p.done = true;
        delete holder;
      },
      pending);
  if (!waitFor([&] { return p->done; }, timeoutMs)) return "ERROR: timeout";
  return p->result;
}

bool GtkWebViewWindow::snapshotPng(const std::string& path) {
  Pending pending;
  webkit_web_view_get_snapshot(
      impl_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        p->done = true;
      },
      &pending);
  // Waits up to 60 seconds for the snapshot.
  waitFor([&] { return pending.done; }, 60000);
  if (!pending.surface) return false;
  bool ok = cairo_surface_write_to_png(pending.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(pending.surface);
  return ok;
}

std::string GtkWebViewWindow::saveDialogName() const {
  // Empty when no save dialog is open.
  if (!impl_->openSave) return "";
  gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(impl_->openSave));
  std::string out = name ? name : "";
  g_free(name);
  return out;
}
void GtkWebViewWindow::answerSave(const std::optional<std::string>& path) {
  GtkWidget* d = impl_->openSave;
  if (!d) return;
  // The answer a person gives in the box, handed over as the box itself would.
  auto* finish = static_cast<SaveDone*>(g_object_get_data(G_OBJECT(d), "tesela-done"));
  // The response handler is disconnected through its data pointer, so no later response can reach
  // `finish` after it is deleted.
  g_signal_handlers_disconnect_matched(d, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, finish);
  impl_->openSave = nullptr;
  (*finish)(path);
  delete finish;
  gtk_widget_destroy(d);
}
bool GtkWebViewWindow::confirmOpen() const { return impl_->openConfirm != nullptr; }
void GtkWebViewWindow::answerConfirm(bool ok) {
  // Emits the box's response signal, so the page is answered by the same handler as a click.
  if (impl_->openConfirm) gtk_dialog_response(GTK_DIALOG(impl_->openConfirm), ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
}
std::string GtkWebViewWindow::lastPolicy() const { return impl_->lastPolicy; }
GtkWidget* GtkWebViewWindow::widget() const { return impl_->window; }
WebKitWebView* GtkWebViewWindow::view() const { return impl_->view; }
#endif

}  // namespace tesela::platform
