#include "convert/ViewResult.h"

#include <QtGlobal>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace convert {

namespace {

constexpr std::string_view kOwnEntry = "save-as-orlix-pdf.desktop";
constexpr std::string_view kOwnProgram = "save-as-orlix-pdf";
constexpr const char* kPdfType = "application/pdf";
constexpr const char* kNotOpened = QT_TRANSLATE_NOOP(
    "SaveAsOrlixPDF", "The PDF was saved as “%@”. No application to open it was found.");

struct Unref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GAppInfo, Unref>;
using LaunchContext = std::unique_ptr<GAppLaunchContext, Unref>;

struct GFreeString
{
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeString>;

// Takes a GError's message and frees it.
std::string taken(GError* error)
{
    std::string text = error && error->message ? error->message : "";
    g_clear_error(&error);
    return text;
}

bool isThisProgram(GAppInfo* app)
{
    const char* id = g_app_info_get_id(app);
    if (id && std::string_view(id) == kOwnEntry)
        return true;
    // An entry of another name that still starts this program would only open the dialog.
    const char* executable = g_app_info_get_executable(app);
    if (!executable)
        return false;
    std::string_view name(executable);
    name.remove_prefix(name.find_last_of('/') + 1);
    return name == kOwnProgram;
}

// The default first, then every other entry that takes PDFs; this program never.
std::vector<AppInfo> pdfApplications()
{
    std::vector<AppInfo> apps;
    const auto add = [&apps](GAppInfo* app) {
        if (!app)
            return;
        AppInfo owned(app);
        if (isThisProgram(app))
            return;
        for (const AppInfo& known : apps) {
            if (g_app_info_equal(known.get(), app))
                return;
        }
        apps.push_back(std::move(owned));
    };
    add(g_app_info_get_default_for_type(kPdfType, FALSE));
    GList* all = g_app_info_get_all_for_type(kPdfType);
    for (GList* item = all; item; item = item->next)
        add(G_APP_INFO(item->data));
    g_list_free(all);
    return apps;
}

// Runs in the new child before it starts the application: a session of its own, so a terminal
// closing after the converter ends does not take the viewer with it.
void newSession(gpointer)
{
    ::setsid();
}

// What GLib said when `app` could not be started on `uri`, or nothing when it started.
std::optional<std::string> launchFailure(GAppInfo* app, const std::string& uri)
{
    LaunchContext context(g_app_launch_context_new());
    GList uris{const_cast<gchar*>(uri.c_str()), nullptr, nullptr};
    GError* error = nullptr;
    bool started = false;
    // An application that asks to be started over D-Bus is started by the bus, outside our
    // session anyway; every other one is spawned from its Exec line.
    if (G_IS_DESKTOP_APP_INFO(app) &&
        !g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(app), "DBusActivatable")) {
        started = g_desktop_app_info_launch_uris_as_manager(
            G_DESKTOP_APP_INFO(app), &uris, context.get(),
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL), newSession, nullptr,
            nullptr, nullptr, &error);
    } else {
        started = g_app_info_launch_uris(app, &uris, context.get(), &error);
    }
    if (started)
        return std::nullopt;
    return taken(error);
}

} // namespace

std::string FileUri(const std::string& path)
{
    GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? std::string(uri.get()) : std::string();
}

platform::Expected<void> OpenPdf(const std::string& path)
{
    const std::string uri = FileUri(path);
    std::string why;
    for (const AppInfo& app : pdfApplications()) {
        const std::optional<std::string> failed = launchFailure(app.get(), uri);
        if (!failed)
            return {};
        // The next application may still start; what this one said is kept for the alert.
        why += std::string(g_app_info_get_name(app.get())) + ": " + *failed + "\n";
    }
    return platform::Failure{kNotOpened, {path}, why};
}

bool OpenFolder(const std::string& folder)
{
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(FileUri(folder).c_str(), nullptr, &error);
    g_clear_error(&error);
    return opened;
}

} // namespace convert
