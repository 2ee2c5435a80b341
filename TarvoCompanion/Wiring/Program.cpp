/*
 * Program assembles the companion in steps that the caller runs in order. The constructor opens
 * the desktop's event connection. prepare makes the settings, the HTTP transport, the windows and
 * the desktop side, and logs what this computer lacks. makeCompanion wires every road into one
 * Companion, stop ends the loop, and end takes the desktop down. makeCompanion reads the defaults,
 * transport, desktop, front end and WhatsApp profile that prepare leaves, so prepare must run
 * first. stop and end dereference companion and desktop in the same way. Program keeps both
 * browser hosts so that end can close them after the loop.
 */
#include "TarvoCompanion/Wiring/Program.h"

#include <utility>

#include "Platform/Curl/CurlHttpTransport.h"
#include "Platform/Gtk/GtkAlertPresenter.h"
#include "Platform/Process/LinuxProcessRunner.h"
#include "Platform/Readings/DesktopColourScheme.h"
#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11EventThread.h"
#include "Platform/Xdg/LinuxHomeFolders.h"
#include "Platform/Xdg/OutgoingFilesFolder.h"
#include "Platform/Xdg/XdgLoginItem.h"
#include "Platform/Xdg/XdgOpener.h"
#include "TarvoBase/PlainLog.h"
#include "TarvoCompanion/Wiring/Browsers.h"
#include "TarvoCompanion/Wiring/MessagesRoad.h"
#include "TarvoCompanion/Wiring/OperatorRoad.h"
#include "TarvoCompanion/Wiring/PanelRoad.h"
#include "TarvoCompanion/Wiring/ProgramFolders.h"
#include "TarvoCompanion/Wiring/SimulatedHere.h"
#include "TarvoCompanion/Wiring/WhatsAppRoad.h"
#include "TarvoCore/Companion/CompanionVersion.h"

namespace tarvo {
namespace {

std::shared_ptr<Opener> opener(const UserEnvironment& environment) {
    return std::make_shared<XdgOpener>(std::make_shared<LinuxProcessRunner>(), environment.searchPath);
}

std::shared_ptr<LoginItem> loginItem(const std::string& executable, const UserEnvironment& environment) {
    // When XdgLoginItem::current finds nothing, the companion gets a null login item.
    if (auto item = XdgLoginItem::current(executable, environment)) return std::make_shared<XdgLoginItem>(std::move(*item));
    return nullptr;
}

} // namespace

Program::Program(const UserEnvironment& environment, std::string executable, std::filesystem::path instanceFolder,
                 RunLoop& loop)
    : environment(environment), executable(std::move(executable)), instanceFolder(std::move(instanceFolder)),
      loop(loop), desktopEvents(desktopEventsOn(environment, loop)) {
    front->environment = environment;
}

std::shared_ptr<X11EventConnection> Program::desktopEventsOn(const UserEnvironment& environment, RunLoop& loop) {
    // With no display named there is no connection, and the operator road then registers no
    // display callback.
    if (environment.display.empty()) return nullptr;
    std::shared_ptr<X11EventThread> first;
    // A display that cannot be opened now still yields a connection, only without a first event
    // thread.
    if (auto display = X11Display::open(environment.display)) first = std::make_shared<X11EventThread>(std::move(display), loop);
    return std::make_shared<X11EventConnection>(environment.display, loop, std::move(first));
}

void Program::prepare() {
    // The folders are made private before the settings store or anything else writes into them.
    keepOwnFoldersPrivate(environment);
    defaults = settingsStore(environment);
    transport = std::make_shared<CurlHttpTransport>();
    // The windows open before simulatedHere, which reads front->gtk to tell whether setup windows
    // exist.
    openWindows();
    PlainLog::write(std::string("tarvo: companion ") + CompanionVersion::version + " (" +
                    std::to_string(CompanionVersion::build) + ") started on " +
                    CompanionVersion::deviceName(computerName.get()));
    // This step needs defaults, because the profile decision reads WhatsApp's enabled switch.
    whatsAppBrowserProfile = whatsAppProfile(environment, *defaults);
    desktop.emplace(environment);
    PlainLog::write(desktop->line());
    simulatedServices = simulatedHere(whatsAppBrowserProfile.has_value(), desktop->trayShown(),
                                      desktop->noticesShown(), front->gtk != nullptr,
                                      front->safariStatus()->safariSwitch());
    std::string simulated;
    // The services are joined with commas: {"A", "B"} becomes "A, B", and an empty list logs
    // nothing after the colon.
    for (const std::string& service : simulatedServices) simulated += (simulated.empty() ? "" : ", ") + service;
    PlainLog::write("tarvo: simulated or absent on this computer: " + simulated);
}

void Program::openWindows() {
    front->gtk = GtkLoop::open(loop, environment);
    // Without a GTK loop, the colour scheme and the alerts are left unset here.
    if (!front->gtk) return;
    front->colourScheme = std::make_unique<GtkColourScheme>(front->gtk, DesktopColourScheme::ofThePortal());
    // The GTK presenter is handed a headless presenter, and is itself wrapped in a
    // ControlAlertPresenter.
    front->alerts = std::make_shared<ControlAlertPresenter>(
        std::make_shared<GtkAlertPresenter>(front->gtk, std::make_shared<HeadlessAlertPresenter>()));
}

std::shared_ptr<Companion> Program::makeCompanion() {
    ChatDatabase::Options chatDatabase{.homeFolders = std::make_shared<LinuxHomeFolders>(),
                                       .ownHome = environment.home,
                                       .copies = {.folder = keepDatabaseCopiesApart(environment),
                                                  .watching = databaseLogWatching()}};
    // The operator road shares the settings and the desktop event connection made in the
    // constructor.
    const OperatorRoad operating = operatorRoad(defaults, executable, desktopEvents, environment);
    const std::shared_ptr<Opener> opens = opener(environment);
    const std::shared_ptr<CookieJar> cookies = panelCookies(environment);
    // panelPage is kept on Program, as whatsAppPage is through whatsAppSession's reference
    // argument, so that end can close both browsers.
    panelPage = panelWebView(cookies, opens, environment);
    companion = std::make_shared<Companion>(Companion::Services{
        .defaults = defaults,
        .chatDatabasePath = ChatDatabase::defaultPath(environment.home),
        .chatDatabase = std::move(chatDatabase),
        .whatsapp = whatsAppSession(defaults, opens, whatsAppBrowserProfile, instanceFolder, whatsAppPage,
                                    environment),
        .operatorPermissions = operating.permissions,
        .operatorLink = operating.link,
        .session = transport,
        .secrets = secretStore(environment),
        .opener = opens,
        .panelWebView = panelPage,
        .panelCookies = cookies,
        .notificationCenter = desktop->notificationCenter(),
        .badge = desktop->badge,
        .processRunner = std::make_shared<LinuxProcessRunner>(),
        .outgoingFolder = OutgoingFilesFolder::current(environment).value_or(std::filesystem::path()),
        .contactStore = contactStore(environment),
        .alerts = front->alerts,
        .loginItem = loginItem(executable, environment),
        .browsers = browserLocator(environment),
        .executablePath = executable,
        .computerName = computerName,
        .quit = [this] { stop("Quit Tarvo chosen"); },
        .handedOverJournal = handedOverJournal(environment),
        .simulated = simulatedServices,
    });
    // Set once the companion is made: the surface reads the companion it belongs to.
    companion->useSetupWindowSurface(setupWindowSurface(front, companion));
    return companion;
}

void Program::stop(std::string_view why) {
    PlainLog::write("tarvo: " + std::string(why) + " — stopping");
    // makeCompanion must have run, because companion is dereferenced here; its timers stop before
    // the loop is told to stop.
    companion->stopTimers();
    loop.stop();
}

void Program::end() {
    desktop->tray.reset();
    // The desktop's threads end before the loop they post to, whoever still holds their owners.
    front->operatingWindow.reset();
    front->colourScheme.reset();
    // The GTK loop is closed only if openWindows managed to open one.
    if (front->gtk) front->gtk->close();
    // Told to end, each browser writes what it keeps (the linked session, the panel's page) before
    // it goes; one that does not end within its bound is killed, so none outlives the program.
    if (whatsAppPage) whatsAppPage->close();
    if (panelPage) panelPage->close();
}

} // namespace tarvo
