#include "page_load_guard.hpp"

#include <iostream>
#include <set>

#include "page_load_guard_module.hpp"
#include "web_extension/frame_messages.hpp"

namespace platform::gtk {
namespace {

namespace messages = frame_messages;

constexpr char kReadyKey[] = "nuvra-page-load-guard-ready";
constexpr std::size_t kMaxRefused = 4096;

// Every web process of the program gets these when it starts.
std::set<std::string>& refused_addresses() {
  static std::set<std::string> refused;
  return refused;
}

void on_initialize_web_extensions(WebKitWebContext* context, gpointer) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& uri : refused_addresses()) g_variant_builder_add(&list, "s", uri.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_builder_end(&list));
}

}  // namespace

void install_page_load_guard(WebKitWebContext* context) {
  auto folder = deploy_page_load_guard();
  if (!folder) {
    std::cerr << "frames cannot be told from the page: " << folder.error().message << "\n";
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_initialize_web_extensions), nullptr);
}

bool page_load_guard_active(WebKitWebView* view) {
  return g_object_get_data(G_OBJECT(view), kReadyKey) != nullptr;
}

void forget_page_load_guard(WebKitWebView* view) { g_object_set_data(G_OBJECT(view), kReadyKey, nullptr); }

GuardMessage take_page_load_guard_message(WebKitWebView* view, WebKitUserMessage* message) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  const char* text = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)
                         ? g_variant_get_string(parameters, nullptr)
                         : nullptr;
  if (g_strcmp0(name, messages::kReady) == 0) {
    g_object_set_data(G_OBJECT(view), kReadyKey, GINT_TO_POINTER(1));
    return {GuardMessage::Kind::Ready, {}};
  }
  if (g_strcmp0(name, messages::kPageStopped) == 0) {
    GuardMessage stopped{GuardMessage::Kind::PageStopped, {}};
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) {
      const char* uri = nullptr;
      const char* site = nullptr;
      g_variant_get(parameters, "(&s&s)", &uri, &site);
      stopped.text = uri;
      stopped.from_own_origin = g_strcmp0(site, "same-origin") == 0 || g_strcmp0(site, "none") == 0;
    }
    return stopped;
  }
  if (g_strcmp0(name, messages::kInvoke) == 0) return {GuardMessage::Kind::Invoke, text ? text : ""};
  return {};
}

void refuse_page_load(WebKitWebView* view, const std::string& uri) {
  auto& refused = refused_addresses();
  if (refused.size() >= kMaxRefused) refused.erase(refused.begin());
  refused.insert(uri);
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(messages::kRefused, g_variant_new_string(uri.c_str())), nullptr, nullptr,
      nullptr);
}

void allow_page_load_after_user_action(WebKitWebView* view, const std::string& uri) {
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(messages::kAfterUserAction, g_variant_new_string(uri.c_str())), nullptr,
      nullptr, nullptr);
}

}  // namespace platform::gtk
