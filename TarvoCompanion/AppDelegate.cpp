/*
 * Carries the application's start-up and activation through the companion. Before launch ends it
 * claims the single-instance slot, handing "activate" and the arguments to a running copy; once
 * launched it makes the companion, shows the first window and listens for later copies' messages
 * and questions. Links are routed by their first part to the companion or to optional neighbour
 * callbacks, else to the setup window. Activation work is posted one loop turn later and reports
 * permission changes after a settings pane was opened.
 */
#include "TarvoCompanion/AppDelegate.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "TarvoBase/PlainLog.h"
#include "TarvoBase/RunLoop.h"
#include "TarvoBase/Spawn.h"
#include "TarvoCompanion/Control/ControlCommand.h"
#include "TarvoCore/Operator/Values/LinkParts.h"
#include "TarvoCore/Operator/Readiness/MacSettingPane.h"
#include "TarvoCore/Operator/Switch/OperateSwitchLink.h"

namespace tarvo {
namespace {

// Matches the scheme followed by a colon, so a link counts with or without "//" after it.
bool isTarvoLink(std::string_view link) { return link.starts_with(std::string(LinkParts::scheme) + ":"); }

void call(const std::function<void()>& neighbour) {
    if (neighbour) neighbour();
}

} // namespace

AppDelegate::AppDelegate(std::shared_ptr<SingleInstance> instance, MakeCompanion makeCompanion, Neighbours neighbours)
    : instance_(std::move(instance)), makeCompanion_(std::move(makeCompanion)), neighbours_(std::move(neighbours)) {}

SingleInstance::Claim AppDelegate::applicationWillFinishLaunching(const std::vector<std::string>& arguments) {
    // The relaunch marker only informs the claim and is stripped from what is handed to a running
    // copy.
    const bool relaunched = std::ranges::find(arguments, SingleInstance::relaunchedArgument) != arguments.end();
    std::vector<std::string> message{std::string(SingleInstance::activate)};
    std::ranges::copy_if(arguments, std::back_inserter(message),
                         [](const std::string& argument) { return argument != SingleInstance::relaunchedArgument; });
    // If claim throws, unreachable is what the caller gets back.
    SingleInstance::Claim claim = SingleInstance::Claim::unreachable;
    try {
        claim = instance_->claim(message, relaunched);
    } catch (const std::exception& failure) {
        PlainLog::error(std::string("tarvo: cannot make sure that Tarvo runs only once: ") + failure.what());
        return claim;
    }
    if (claim == SingleInstance::Claim::handedOver) {
        PlainLog::write("tarvo: Tarvo is running already — handed it over to that copy");
    } else if (claim == SingleInstance::Claim::unreachable) {
        PlainLog::error("tarvo: another copy of Tarvo holds the claim but cannot be reached — giving up");
    }
    return claim;
}

void AppDelegate::applicationDidFinishLaunching() {
    companion_ = makeCompanion_();
    companion_->launch();
    openFirstWindow(*companion_);
    instance_->listen([this](std::vector<std::string> message) { hear(std::move(message)); },
                      [this](std::vector<std::string> question, SingleInstance::Reply reply) {
                          answer(std::move(question), std::move(reply));
                      });
}

void AppDelegate::answer(std::vector<std::string> question, SingleInstance::Reply reply) {
    const std::string asked = question.empty() ? std::string() : question.front();
    // Questions are dispatched on their first word; control receives the remaining words, and only
    // when that neighbour is set, else the question is refused.
    if (asked == CommandLine::pairCommand) {
        companion_->pairOnRequest(std::move(reply));
    } else if (asked == CommandLine::statusCommand) {
        reply(companion_->status());
    } else if (asked == ControlCommand::question && neighbours_.control) {
        neighbours_.control(std::vector<std::string>(question.begin() + 1, question.end()), std::move(reply));
    } else {
        reply("this copy of Tarvo cannot answer \"" + asked + "\"");
    }
}

void AppDelegate::follow(const CommandLine& commandLine) {
    open(commandLine.arguments());
    const CommandLine::Command* command = commandLine.command();
    // The log shows where to approve this computer; nobody else waits for the reply.
    if (command && command->name == CommandLine::pairCommand) companion_->pairOnRequest([](std::string) {});
}

void AppDelegate::hear(std::vector<std::string> message) {
    // Only activate messages count; anything else from another copy is dropped.
    if (message.empty() || message.front() != SingleInstance::activate) return;
    applicationDidBecomeActive();
    open(std::vector<std::string>(message.begin() + 1, message.end()));
}

void AppDelegate::open(const std::vector<std::string>& links) {
    const auto first = std::ranges::find_if(links, isTarvoLink);
    if (first != links.end()) act(*first);
}

std::string AppDelegate::route(std::string_view link) {
    const auto parts = LinkParts::of(link);
    // Empty when the link does not parse or has no parts, which act sends to the setup window.
    return parts && !parts->empty() ? parts->front() : std::string();
}

void AppDelegate::act(const std::string& link) {
    const std::string name = route(link);
    PlainLog::write("tarvo: opening " + link + " (route \"" + name + "\")");
    Companion& companion = *companion_;
    if (name == "whatsapp") {
        companion.linkWhatsApp();
    } else if (name == "extension") {
        companion.connectExtension();
    } else if (name == "safari") {
        call(neighbours_.showSafariExtensionSettings);
    } else if (name == "settings" && MacSettingPane::from(link)) {
        companion.operatorPermissions().openSetting(*MacSettingPane::from(link));
    } else if (name == "operate" && OperateSwitchLink::matches(link)) {
        call(neighbours_.showOperatingSetup);
    } else {
        companion.showSetupWindow();
    }
}

void AppDelegate::openFirstWindow(Companion& companion) {
    if (companion.deviceIdStored()) {
        companion.openPanelWindow("/app");
    } else {
        companion.showSetupWindow();
    }
}

void AppDelegate::applicationDidBecomeActive() {
    // The companion is held weakly, so a post that runs after it is gone skips the delegate's part
    // but still calls the neighbour.
    RunLoop::current().post([companion = std::weak_ptr(companion_), activated = neighbours_.didBecomeActive] {
        becomeActive(companion);
        call(activated);
    });
}

void AppDelegate::becomeActive(const std::weak_ptr<Companion>& weakCompanion) {
    const auto companion = weakCompanion.lock();
    if (!companion) return;
    companion->whatsapp().reparkIfOnScreen();
    const SetupWindow* setup = companion->setupWindow();
    const PanelWindow* panel = companion->panelWindow();
    // A hidden window, or none made yet, reopens the first window: the panel when a device id is
    // stored, else setup.
    const bool windowShown = (setup && setup->isVisible()) || (panel && panel->visible);
    if (!windowShown) openFirstWindow(*companion);

    OperatorPermissions& permissions = companion->operatorPermissions();
    if (!MacSettingPane::shouldReport(permissions.settingOpenedAt, RunLoop::current().clock().date())) return;
    // Cleared before reporting, so a later activation does not report the same opening twice.
    permissions.settingOpenedAt.reset();
    spawn(reportNewPermissions(companion));
}

Task<void> AppDelegate::reportNewPermissions(std::shared_ptr<Companion> companion) {
    co_await companion->operatorPermissions().refresh();
    // Runs in order: permissions are refreshed before the link is woken and the heartbeat sent.
    companion->operatorLink().wake->signal();
    co_await companion->heartbeat();
}

} // namespace tarvo
