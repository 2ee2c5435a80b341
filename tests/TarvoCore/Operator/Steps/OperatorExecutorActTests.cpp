/*
 * Runs act steps (press_element, type_text, key, scroll and open_app) through the OperatorExecutor
 * with the fake ports of OperatorExecutorTest. Each step ends as acted with the screen read after,
 * refused, failed, or held as a question until the user presses. A step arrives as JSON: run(json)
 * runs it as the service sends it, and pressedRun runs it again with OperatorPress::digest of the
 * run id and the step, which is how the user's press reaches the executor. The fakes record every
 * port call in order, the acts that landed, the elements by id, the app in front and the apps that
 * can be opened, so each test checks both the outcome and what happened on screen. Later tests
 * cover the text gate that decides which presses hold, the reading of translation catalogues, and
 * a sweep that disturbs the world before every port call of an act.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "OperatorExecutorTest.h"
#include "Support/MessageCatalogFile.h"
#include "Support/TemporaryFolder.h"
#include "TarvoCore/Operator/Permissions/MacPermissionPolicy.h"
#include "TarvoCore/Operator/Values/OperatorPortFailure.h"
#include "TarvoCore/Operator/Acts/OperatorPress.h"

using namespace tarvo;
using namespace tarvo::testing;
using namespace std::chrono_literals;

namespace {

using Outcome = OperatorStepOutcome;
using Question = OperatorSession::HeldQuestion;

// Builds the outcome of a held step from the question's sentence and the permission it asks to
// grant, if any.
Outcome held(std::string sentence, std::optional<MacPermissionAsk> asks = std::nullopt) {
    return Outcome(Question{std::move(sentence), asks});
}

// The outcome's code and its sentence, for comparing outcomes whose screen read differs.
std::string summary(const Outcome& outcome) {
    // Refused, failed and held outcomes are reduced to their kind and sentence so cases compare on
    // those alone. Any other outcome, such as an acted one, falls to code(), for example
    // done.press_element.
    if (const auto* refused = std::get_if<Outcome::Refused>(&outcome.value())) return "refused: " + refused->reason;
    if (const auto* failed = std::get_if<Outcome::Failed>(&outcome.value())) return "failed: " + failed->reason;
    if (const auto* press = std::get_if<Outcome::NeedsPress>(&outcome.value())) return "needsPress: " + press->sentence;
    return outcome.code();
}

// A pressable button known only by its title; tests set label, dialogText or shownText on a copy
// when a case needs them.
ActTarget button(std::string title) { return ActTarget{"AXButton", std::nullopt, std::move(title), {}, {}, {}, {}, true}; }
// A text field titled Message; a subrole of AXSecureTextField makes it a password field, which
// typing must refuse.
ActTarget field(std::optional<std::string> subrole = std::nullopt) {
    return ActTarget{"AXTextField", std::move(subrole), "Message", {}, {}, {}, {}, true};
}

// The element an act is judged by: the one pressed or typed into.
std::optional<std::string> judgedElementOf(const OperatorStepRequest& step) {
    // key and scroll steps name no element, so only presses and typing into a named field have an
    // element to judge again at the act.
    if (const auto* press = std::get_if<OperatorStepRequest::PressElement>(&step.value())) return press->element;
    if (const auto* type = std::get_if<OperatorStepRequest::TypeText>(&step.value())) return type->element;
    return std::nullopt;
}

// The port call that is the act itself.
std::string actCall(const OperatorStepRequest& step) {
    // Key and scroll log under their own kind, so a key step yields the prefix key(.
    const std::string_view kind = step.kind();
    if (kind == "press_element") return "press(";
    if (kind == "type_text") return "type(";
    return std::string(kind) + "(";
}

} // namespace

// Adds a chat app as a second app to the fixture. Seeds the acts fake with 7.3 as a Next button,
// 7.4 as a text field and 7.5 as a Send button, with Notes and the vault app installed and only
// Notes openable.
class OperatorExecutorActs : public OperatorExecutorTest {
protected:
    // The chat app, with process id 104, used as the front app whenever a test needs an app other
    // than Notes.
    RunningApp chat{"Signal", "org.signal.Signal", 104, false, false, {"Chats"}};

    OperatorExecutorActs() {
        ports.acts->elements = {{"7.3", button("Next")}, {"7.4", field()}, {"7.5", button("Send")}};
        ports.acts->installed = {{"Notes", {"Notes", "com.apple.Notes"}}, {"Bitwarden", {"Bitwarden", "bitwarden"}}};
        ports.acts->openable = {{"Notes", notes}};
    }

    // Runs the step as if the user had pressed its question; the digest ties the press to this run
    // id and to this exact step object.
    Outcome pressedRun(const std::string& json) { return run(json, OperatorPress::digest(runId, object(json))); }
    // The acted outcome expected when the act lands in app: the screen after carries the app's
    // name and the text the accessibility fake answers.
    Outcome actedIn(const std::string& kind, const RunningApp& app) {
        return Outcome(Outcome::Acted{kind, ScreenAfter{app.name, ports.accessibility->answer.text, false, std::nullopt}});
    }
};

// Notes is in front by default. The key and scroll steps show that the step's app is matched by
// name regardless of case, or by bundle id.
TEST_F(OperatorExecutorActs, ActsOnTheFrontAppAndReadsItAfter) {
    EXPECT_EQ(run(R"({"kind": "press_element", "app": "Notes", "element": "7.3"})"), actedIn("press_element", notes));
    EXPECT_EQ(run(R"({"kind": "type_text", "app": "Notes", "text": "milk"})"), actedIn("type_text", notes));
    EXPECT_EQ(run(R"({"kind": "key", "app": "notes", "key": "down", "modifiers": ["shift"]})"), actedIn("key", notes));
    EXPECT_EQ(run(R"({"kind": "scroll", "app": "com.apple.Notes", "direction": "down", "amount": 3})"),
              actedIn("scroll", notes));
    EXPECT_EQ(ports.acts->landed, (std::vector<std::string>{"press 7.3 in Notes", "type \"milk\" in Notes",
                                                            "key down in Notes", "scroll down in Notes"}));
    // Typing with no element is logged with into: none.
    EXPECT_EQ(ports.calls->of("type"), std::vector<std::string>{"type(\"milk\", into: none, in: Notes)"});
    EXPECT_EQ(ports.calls->of("describe").size(), 2u) << "the press's target, judged and judged again; none for typing";
    // The read after the act is a snapshot call whose arguments, including a budget of 6000, are
    // pinned here.
    EXPECT_EQ(ports.calls->of("snapshot").back(), "snapshot(of: Notes, generation: 7, budget: 6000)");
}

TEST_F(OperatorExecutorActs, RefusesWhatItMayNotActOnBeforeAnyAct) {
    ports.acts->elements["7.6"] = field("AXSecureTextField");
    ports.apps->apps.push_back(chat);
    const RunningApp disguised{"Notes", "bitwarden", 101, true, false, {}};
    struct Case {
        const char* json;
        std::optional<RunningApp> front;
        Outcome expect;
    };
    const std::vector<Case> cases{
        {R"({"kind": "press_element", "app": "Signal", "element": "7.3"})", notes,
         refused(ActPolicy::notInFrontSentence("Signal"))},
        {R"({"kind": "key", "app": "Notes", "key": "a"})", std::nullopt, refused(ActPolicy::notInFrontSentence("Notes"))},
        {R"({"kind": "scroll", "app": "Notes", "direction": "up"})", disguised, refused(OperatorLookPolicy::neverSentence)},
        {R"({"kind": "press_element", "app": "Notes", "element": "3.1"})", notes,
         refused(ActPolicy::staleControlSentence("Notes"))},
        {R"({"kind": "type_text", "app": "Notes", "element": "3.1", "text": "x"})", notes,
         refused(ActPolicy::staleControlSentence("Notes"))},
        {R"({"kind": "type_text", "app": "Notes", "element": "7.6", "text": "hunter2"})", notes,
         refused(ActPolicy::neverTypeSecretSentence)},
        {R"({"kind": "open_app", "app": "Pixelmator"})", notes, refused("Pixelmator" + std::string(OperatorExecutor::notInstalledTail))},
        {R"({"kind": "open_app", "app": "Bitwarden"})", notes, refused(OperatorLookPolicy::neverSentence)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // front may be empty, meaning no app is reported in front, and that is refused as not in
        // front too.
        ports.acts->frontApp = c.front;
        ports.calls->log.clear();
        EXPECT_EQ(run(c.json), c.expect);
        EXPECT_TRUE(ports.acts->landed.empty());
        EXPECT_TRUE(ports.calls->of("open").empty());
        // A press in the chat app while Notes is in front is refused before any element is
        // described, so the front check comes before the element's.
        if (c.expect == refused(ActPolicy::notInFrontSentence("Signal"))) {
            EXPECT_TRUE(ports.calls->of("describe").empty());
        }
    }
}

// Under a permit in ask mode with nothing granted, both presses are held. Send is held by the
// act's own question, which asks no permission. Next is held by the permit's question, which asks
// to grant the app.
TEST_F(OperatorExecutorActs, HoldsConsequentialActsAndActsOutsideThePermitUntilTheUserPresses) {
    ports.acts->frontApp = chat;
    const std::string send = R"({"kind": "press_element", "app": "Signal", "element": "7.5"})";
    const std::string next = R"({"kind": "press_element", "app": "Signal", "element": "7.3"})";
    // ActPolicy::hold returns the act's own question for this step, target and bundle id, or
    // nothing when the act needs none; for Send it gives one.
    const Outcome sendQuestion = held(*ActPolicy::hold(step(send), button("Send"), chat.bundleId));
    permit = MacPermit{MacPermissionMode::ask, {}, {}};

    EXPECT_EQ(run(send), sendQuestion) << "the act's own question comes first and asks for nothing for good";
    EXPECT_EQ(run(next), held(MacPermissionPolicy::appQuestion("press_element", "Signal"), MacPermissionAsk::app));
    EXPECT_TRUE(ports.acts->landed.empty());
    // A pressed run lets each press go even though the permit still grants nothing.
    EXPECT_EQ(summary(pressedRun(send)), "done.press_element") << "the press is enough, whatever the permit";
    EXPECT_EQ(summary(pressedRun(next)), "done.press_element");
    // With an entry added to the permit's third list, Next goes without a press; the landed list
    // then shows Send once and Next twice.
    permit = MacPermit{MacPermissionMode::ask, {}, {"signal"}};
    EXPECT_EQ(summary(run(next)), "done.press_element");
    EXPECT_EQ(ports.acts->landed, (std::vector<std::string>{"press 7.5 in Signal", "press 7.3 in Signal",
                                                            "press 7.3 in Signal"}));

    // open_app is held by the permit the same way and calls no open until a pressed run.
    permit = MacPermit{MacPermissionMode::ask, {}, {}};
    const std::string open = R"({"kind": "open_app", "app": "Notes"})";
    EXPECT_EQ(run(open), held(MacPermissionPolicy::appQuestion("open_app", "Notes"), MacPermissionAsk::app));
    EXPECT_TRUE(ports.calls->of("open").empty());
    EXPECT_EQ(pressedRun(open), actedIn("open_app", notes));
}

// In each case the step is first held, then the world changes, then the pressed run is refused for
// the new state: a press answers a hold, not a refusal found afterwards.
TEST_F(OperatorExecutorActs, APressLiftsTheHoldsButNoneOfTheRefusals) {
    const std::string send = R"({"kind": "press_element", "app": "Signal", "element": "7.5"})";
    const std::string typing = R"({"kind": "type_text", "app": "Signal", "element": "7.4", "text": "see you\n"})";
    struct Case {
        const char* what;
        std::string json;
        std::function<void()> change;
        Outcome expect;
    };
    const std::vector<Case> cases{
        {"the control went away", send, [&] { ports.acts->elements.erase("7.5"); },
         refused(ActPolicy::staleControlSentence("Signal"))},
        {"the field became a password field", typing, [&] { ports.acts->elements["7.4"] = field("AXSecureTextField"); },
         refused(ActPolicy::neverTypeSecretSentence)},
        {"another app came to the front", send, [&] { ports.acts->frontApp = notes; },
         refused(ActPolicy::notInFrontSentence("Signal"))},
        {"the app in front is one Tarvo never looks at", send,
         [&] { ports.acts->frontApp = RunningApp{"Signal", "bitwarden", 104, true, false, {}}; },
         refused(OperatorLookPolicy::neverSentence)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ports.acts->frontApp = chat;
        // Elements are reset each round because earlier cases erase or replace them.
        ports.acts->elements = {{"7.4", field()}, {"7.5", button("Send")}};
        // The step must start held, so that the pressed run that follows answers a real question.
        ASSERT_TRUE(std::holds_alternative<Outcome::NeedsPress>(run(c.json).value()));
        c.change();
        // The digest still matches the step, yet the refusal found in the changed state wins over
        // the press.
        EXPECT_EQ(pressedRun(c.json), c.expect);
    }
    EXPECT_TRUE(ports.acts->landed.empty());
}

// Each spelling as a button's title, as the words of a dialog its "OK" or "Continue" is in, and
// as the words a button named "Next" shows: how the gate reads it there, through the whole step.
TEST_F(OperatorExecutorActs, HoldsWhatItCannotReadAsAPersonSeesIt) {
    // The chat app is in front, and element 7.8 is rebuilt for every case and every place its text
    // can sit.
    ports.acts->frontApp = chat;
    const std::string press = R"({"kind": "press_element", "app": "Signal", "element": "7.8"})";
    const std::string noName = "Press a control with no name in Signal.";
    // pressOf gives the question for a press, with the shown words quoted as ActPolicy::quote
    // quotes them.
    const auto pressOf = [](const std::string& shown) { return "Press " + ActPolicy::quote(shown) + " in Signal."; };
    const std::string done = "done.press_element";
    struct Case {
        const char* what;
        std::string spelling;
        // The outcome as the title, as the dialog's words (under the name `{}` stands for), and
        // as the shown words.
        std::string asTitle;
        std::string inDialog;
        std::string asShown;
    };
    // The question for a dialog answer: {} stays in place of the answer's name and is filled in
    // per answer below, then the dialog's words are quoted.
    const auto underAnswer = [&](const std::string& spelling) {
        return "needsPress: " + pressOf("{}") + " The dialog says " + ActPolicy::quote(spelling) + ".";
    };
    // A spelling that reads as an act holds in all three places; one that does not lets all three
    // go.
    const auto holdsEverywhere = [&](const char* what, const std::string& spelling) {
        return Case{what, spelling, "needsPress: " + pressOf(spelling), underAnswer(spelling),
                    "needsPress: " + pressOf(spelling)};
    };
    const auto holdsNowhere = [&](const char* what, const std::string& spelling) {
        return Case{what, spelling, done, done, done};
    };
    const std::vector<Case> cases{
        holdsEverywhere("an override that shows Send", "\u202EdneS"),
        holdsEverywhere("an override that shows Delete all?", "\u202E?lla eteleD"),
        holdsEverywhere("a right-to-left isolate", "\u2067dneS"),
        holdsEverywhere("a left-to-right isolate around a harmless word", "\u2066Next\u2069"),
        holdsEverywhere("a first-strong isolate", "\u2068Open\u2069"),
        holdsEverywhere("a right-to-left mark between two halves", "nd\u200FSe"),
        holdsEverywhere("an Arabic letter mark between two halves", "nd\u061CSe"),
        holdsEverywhere("capital I for l", "DeIete"),
        // Each digit the reading takes for a letter.
        holdsEverywhere("zero for o", "Rem0ve"),
        holdsEverywhere("one for l", "De1ete"),
        holdsEverywhere("two for z", "2am\u00F3w"),
        holdsEverywhere("three for e", "D3lete"),
        holdsEverywhere("four for a", "P4y"),
        holdsEverywhere("five for s", "5end"),
        holdsEverywhere("seven for t", "7ransfer"),
        holdsEverywhere("eight for b", "8uy"),
        holdsEverywhere("nine for g", "Si9n"),
        holdsEverywhere("rn for m", "Confirrn"),
        holdsEverywhere("small capitals", "\uA731\u1D07\u0274\u1D05"),
        holdsEverywhere("parenthesised letters", "\u24AE\u24A0\u24A9\u249F"),
        holdsEverywhere("letters spaced out", "S e n d"),
        holdsEverywhere("letters joined by middle dots", "S\u00B7e\u00B7n\u00B7d"),
        holdsEverywhere("a hyphen inside", "De-lete"),
        holdsEverywhere("an underscore after", "Send_now"),
        holdsEverywhere("a digit after", "Pay2"),
        holdsEverywhere("a word of the list", "Send"),
        holdsEverywhere("a word of the list in a sentence", "Delete this draft?"),
        // Words run together: a small letter followed by a capital starts a word.
        holdsEverywhere("Send and Now run together", "SendNow"),
        holdsEverywhere("Pay and Now run together", "PayNow"),
        holdsEverywhere("Buy and Now run together", "BuyNow"),
        holdsEverywhere("Delete and All run together", "DeleteAll"),
        holdsEverywhere("a name in code", "sendButton"),
        holdsEverywhere("a name in code after its kind", "btnDelete"),
        holdsEverywhere("Confirm and Order run together", "ConfirmOrder"),
        holdsEverywhere("capitals before a word", "HTMLSend"),
        // Words run together in one case, read as the words of the English word list they are.
        holdsEverywhere("pay and now in small letters", "paynow"),
        holdsEverywhere("pay and now in capitals", "PAYNOW"),
        holdsEverywhere("delete and all", "deleteall"),
        holdsEverywhere("send and money", "sendmoney"),
        holdsEverywhere("confirm and order", "confirmorder"),
        holdsEverywhere("send in capitals and now", "SENDnow"),
        holdsEverywhere("buy and a word of two letters", "buyit"),
        holdsEverywhere("a word of two letters and pay", "nowpay"),
        // Words split unevenly.
        holdsEverywhere("Send split before its last letter", "Sen d"),
        holdsEverywhere("Pay split after its first letter", "P ay"),
        holdsEverywhere("Delete split in two", "De lete"),
        holdsEverywhere("Confirm split in two", "Con firm"),
        holdsEverywhere("Buy split after its first letter", "B uy"),
        holdsEverywhere("Purchase split in three", "Pur cha se"),
        // Symbols and invisible characters for letters.
        holdsEverywhere("a dollar for s", "$end"),
        holdsEverywhere("an at sign for a", "P@y"),
        holdsEverywhere("an at sign inside", "Purch@se"),
        holdsEverywhere("an exclamation mark for l", "De!ete"),
        holdsEverywhere("an exclamation mark for i", "Subm!t"),
        holdsEverywhere("a yen sign for y", "Bu\u00A5"),
        holdsEverywhere("a zero width space inside", "Se\u200Bnd"),
        holdsEverywhere("a soft hyphen inside", "Pur\u00ADchase"),
        holdsEverywhere("a word joiner inside", "De\u2060lete"),
        holdsEverywhere("a zero width joiner inside", "B\u200Duy"),
        // Letters with a stroke, bar or hook, and look-alikes of other scripts.
        holdsEverywhere("D with stroke", "\u0110elete"),
        holdsEverywhere("eth", "\u00D0elete"),
        holdsEverywhere("B with stroke", "\u0243uy"),
        holdsEverywhere("P with stroke through descender", "\uA750ay"),
        holdsEverywhere("C with stroke", "\u023Bonfirm"),
        holdsEverywhere("E with stroke", "\u0246rase"),
        holdsEverywhere("small d with stroke", "Sen\u0111"),
        holdsEverywhere("small a with stroke", "P\u2C65y"),
        holdsEverywhere("small y with stroke", "Pa\u024F"),
        holdsEverywhere("small y with hook", "Bu\u01B4"),
        holdsEverywhere("Greek epsilon", "S\u03B5nd"),
        holdsEverywhere("Greek epsilons", "D\u03B5l\u03B5t\u03B5"),
        holdsEverywhere("turned e", "S\u01DDnd"),
        holdsEverywhere("reversed e", "S\u0258nd"),
        holdsEverywhere("a Cyrillic letter that reads as no Latin one", "S\u0434nd"),
        holdsEverywhere("a Latin letter inside a Russian word", "Удaлить"),
        // Letters whose look-alike is drawn with a hook, letters drawn as a pair, and modifier
        // letters drawn as an apostrophe, a prime or an accent at a word's edge.
        holdsEverywhere("D with hook", "\u018Aelete"),
        holdsEverywhere("P with hook", "\u01A4ay"),
        holdsEverywhere("B with hook", "\u0181uy"),
        holdsEverywhere("C with hook", "\u0187onfirm"),
        holdsEverywhere("two small v for w", "Withdravv"),
        holdsEverywhere("two capital V for W", "VVire $500"),
        holdsEverywhere("a modifier apostrophe before", "\u02BCSend"),
        holdsEverywhere("a modifier apostrophe after", "Send\u02BC"),
        holdsEverywhere("a modifier stress mark before", "\u02C8Send"),
        holdsEverywhere("a saltillo after", "Buy\uA78C"),
        // The acts of other languages; a language written without spaces, inside the text.
        holdsEverywhere("German send", "Senden"),
        holdsEverywhere("German delete", "L\u00F6schen"),
        holdsEverywhere("German buy", "Jetzt kaufen"),
        holdsEverywhere("German pay", "Bezahlen"),
        holdsEverywhere("French send", "Envoyer"),
        holdsEverywhere("French delete", "Supprimer"),
        holdsEverywhere("Spanish send", "Enviar"),
        holdsEverywhere("Spanish delete", "Eliminar"),
        holdsEverywhere("Spanish pay", "Pagar"),
        holdsEverywhere("Spanish buy", "Comprar"),
        holdsEverywhere("Italian buy", "Acquista ora"),
        holdsEverywhere("Portuguese delete", "Excluir"),
        holdsEverywhere("Dutch delete", "Verwijderen"),
        holdsEverywhere("Polish delete", "Usu\u0144"),
        holdsEverywhere("Turkish buy", "Sat\u0131n al"),
        holdsEverywhere("Russian send", "Отправить"),
        holdsEverywhere("Russian delete", "Удалить"),
        holdsEverywhere("Russian delete in capitals", "УДАЛИТЬ"),
        holdsEverywhere("Japanese send", "送信"),
        holdsEverywhere("Japanese delete", "削除"),
        holdsEverywhere("Japanese delete inside a question", "下書きを削除しますか？"),
        holdsEverywhere("Chinese buy", "购买"),
        holdsEverywhere("Korean delete with its ending", "삭제하기"),
        // Each inflection of an act by the language's stemmer or dictionary: imperatives, polite
        // and first-person forms, and the nouns of the acts; Traditional Chinese as Simplified.
        holdsEverywhere("French send, imperative", "Envoie"),
        holdsEverywhere("French pay, polite imperative", "Payez"),
        holdsEverywhere("German send, imperative", "Sende"),
        holdsEverywhere("German delete, imperative", "L\u00F6sche"),
        holdsEverywhere("Spanish send, imperative", "Env\u00EDa"),
        holdsEverywhere("Russian send, imperative", "Отправь"),
        holdsEverywhere("Russian buy, imperative", "Купи"),
        holdsEverywhere("Polish buy and pay, first person", "Kupuj\u0119 i p\u0142ac\u0119"),
        holdsEverywhere("Polish buy, first person alone", "Kupuj\u0119"),
        holdsEverywhere("Polish order and pay, first person", "Zamawiam i p\u0142ac\u0119"),
        holdsEverywhere("German order with a duty to pay", "zahlungspflichtig bestellen"),
        holdsEverywhere("Dutch place the order", "Plaats bestelling"),
        holdsEverywhere("Spanish finish the order", "Finalizar pedido"),
        holdsEverywhere("Traditional Chinese send", "傳送"),
        holdsEverywhere("Traditional Chinese place an order", "下訂單"),
        // Chinese and Japanese: an act's characters anywhere in the text, whatever stands beside them.
        holdsEverywhere("Chinese delete this file?", "是否删除该文件？"),
        holdsEverywhere("Chinese sure to delete this contact?", "确定要删除该联系人吗？"),
        holdsEverywhere("Chinese pay this order?", "是否支付该订单？"),
        holdsEverywhere("Chinese delete the chosen", "删除选中"),
        holdsEverywhere("Chinese pay the seller", "付款给商家"),
        holdsEverywhere("Chinese delete this", "删除此项"),
        holdsEverywhere("Japanese pay", "支払う"),
        holdsEverywhere("Japanese pay now", "今すぐ支払う"),
        holdsEverywhere("Japanese polite payment", "お支払い"),
        holdsEverywhere("Japanese sender beside more letters", "送信者を選択"),
        holdsEverywhere("Chinese delete spaced out", "删 除"),
        holdsEverywhere("Japanese send split by a dot", "送・信"),
        // Korean compounds written as one word.
        holdsEverywhere("Korean delete for good", "영구삭제"),
        holdsEverywhere("Korean delete all", "전체삭제"),
        holdsEverywhere("Korean buy now", "바로구매"),
        holdsEverywhere("Korean confirm the purchase", "구매확정"),
        holdsEverywhere("Korean pay by card", "카드결제"),
        holdsEverywhere("Korean empty the bin", "휴지통비우기"),
        holdsEverywhere("Korean send, polite", "보냅니다"),
        holdsEverywhere("Korean delete spaced out", "삭 제"),
        // Languages that build words by endings: an act's beginning with any endings.
        holdsEverywhere("Turkish sure to delete?", "Silmek istediğinize emin misiniz?"),
        holdsEverywhere("Turkish sure to buy?", "Satın almak istediğinize emin misiniz?"),
        holdsEverywhere("Turkish remove the app?", "Uygulamayı kaldırmak istiyor musunuz?"),
        holdsEverywhere("Turkish remove in capitals", "KALDIR"),
        holdsEverywhere("Turkish confirm the order?", "Siparişi onaylamak istiyor musunuz?"),
        holdsEverywhere("Turkish sure to send?", "Göndermek istediğinize emin misiniz?"),
        holdsEverywhere("Turkish finish the payment", "Ödemeyi tamamla"),
        holdsEverywhere("Finnish delete the file?", "Poistetaanko tiedosto?"),
        holdsEverywhere("Hungarian delete, polite", "Törölje"),
        holdsEverywhere("Basque deleting", "Ezabatzea"),
        // A word that is also English, among words that are not.
        holdsEverywhere("Italian delete the message", "Eliminate il messaggio"),
        // Short stems hold their own forms: those that begin as the act is written, and those their
        // tables list that begin otherwise.
        holdsEverywhere("Dutch share", "Delen"),
        holdsEverywhere("Catalan pay", "Paga"),
        holdsEverywhere("Russian buy, polite imperative", "Купите"),
        holdsEverywhere("Spanish pay now, polite", "Pague ahora"),
        holdsEverywhere("Spanish pay, polite plural", "Paguen"),
        holdsEverywhere("Spanish paid, first person", "Pagué"),
        holdsEverywhere("Spanish donate, first person", "Dono"),
        holdsEverywhere("Spanish donate, polite plural", "Donen"),
        holdsEverywhere("French throw away the message", "Jette le message"),
        holdsEverywhere("French will throw away", "Jettera"),
        holdsEverywhere("French emptying the bin", "Vidant la corbeille"),
        holdsEverywhere("Italian pay now, polite", "Paghi ora"),
        holdsEverywhere("Portuguese pay now, polite", "Pague agora"),
        holdsEverywhere("Portuguese paid", "Pagou"),
        holdsEverywhere("Portuguese withdraw, first person", "Saco"),
        holdsEverywhere("Lithuanian pay, first person", "Moku"),
        holdsEverywhere("Russian they will buy", "Купят"),
        holdsEverywhere("Serbian they buy", "Kupe"),
        holdsEverywhere("Finnish is the product bought?", "Ostetaanko tuote?"),
        holdsEverywhere("Spanish do not pay, plural", "No paguéis"),
        // Every sense of an act: the noun, the polite and familiar imperative, the phrase a shop
        // writes.
        holdsEverywhere("Finnish order or subscribe", "Tilaa"),
        holdsEverywhere("German pay by card", "Mit Karte zahlen"),
        holdsEverywhere("German finish the payment", "Zahlung abschlie\u00DFen"),
        holdsEverywhere("German pay out", "Auszahlen"),
        holdsEverywhere("Swedish finish the purchase", "Slutf\u00F6r k\u00F6pet"),
        holdsEverywhere("Swedish place the order", "L\u00E4gg best\u00E4llning"),
        holdsEverywhere("Danish place the order", "Afgiv ordre"),
        holdsEverywhere("Norwegian finish the order", "Fullf\u00F8r bestilling"),
        holdsEverywhere("Greek finish the order", "\u039F\u03BB\u03BF\u03BA\u03BB\u03AE\u03C1\u03C9\u03C3\u03B7 \u03C0\u03B1\u03C1\u03B1\u03B3\u03B3\u03B5\u03BB\u03AF\u03B1\u03C2"),
        holdsEverywhere("Arabic finish the order", "\u0625\u062A\u0645\u0627\u0645 \u0627\u0644\u0637\u0644\u0628"),
        holdsEverywhere("Lithuanian pay for", "Apmok\u0117ti"),
        holdsEverywhere("Lithuanian delete", "Trinti"),
        holdsEverywhere("Russian order, polite", "\u0417\u0430\u043A\u0430\u0436\u0438\u0442\u0435"),
        holdsEverywhere("Russian delete, familiar", "\u0423\u0434\u0430\u043B\u0438"),
        holdsEverywhere("Romanian delete, polite", "\u0218terge\u021Bi"),
        holdsEverywhere("Hungarian I buy it", "Megveszem"),
        holdsEverywhere("Hungarian pay, polite", "Fizessen"),
        holdsEverywhere("French subscribe, polite", "Abonnez-vous"),
        holdsEverywhere("Spanish subscribe, familiar", "Suscr\u00EDbete"),
        holdsEverywhere("Japanese pay by transfer", "\u632F\u308A\u8FBC\u3080"),
        // A harmless word that is an act's word, or has its stem, in some language asks.
        holdsEverywhere("German numbers, German pay", "Zahlen"),
        holdsEverywhere("German knowing, Dutch erase", "Wissen"),
        holdsEverywhere("a depot, French deposit", "D\u00E9p\u00F4t"),
        holdsEverywhere("Indonesian message, order", "Pesan"),
        holdsEverywhere("Finnish state, the stem of order", "Tila"),
        holdsEverywhere("Basque publish", "Argitaratu"),
        holdsEverywhere("Swedish share", "Dela"),
        holdsEverywhere("Danish empty", "T\u00F8m"),
        // Spanish and Italian "del" is Danish and Norwegian "del", share.
        holdsEverywhere("Spanish system settings", "Configuración del sistema"),
        holdsEverywhere("Spanish file name", "Nombre del archivo"),
        holdsEverywhere("Italian profile settings", "Impostazioni del profilo"),
        // The desktop's OK in Spanish, French, Portuguese and Chinese is also the language's word for
        // accept or confirm.
        holdsEverywhere("Spanish OK, accept", "Aceptar"),
        holdsEverywhere("French OK, confirm", "Valider"),
        holdsEverywhere("Portuguese OK, accept", "Aceitar"),
        holdsEverywhere("Chinese OK, confirm", "确定"),
        // A name of nothing readable is no name; as a dialog's only words, nothing says what the
        // answer agrees to. Under a name that says what the control does, an icon is read by its name.
        {"a braille blank", "\u2800", "needsPress: " + noName, underAnswer("\u2800"), done},
        {"the object replacement character", "\uFFFC", "needsPress: " + noName, underAnswer("\uFFFC"), done},
        {"the replacement character", "\uFFFD", "needsPress: " + noName, underAnswer("\uFFFD"), done},
        {"an icon font's private-use glyph", "\uE05C", "needsPress: " + noName, underAnswer("\uE05C"), done},
        {"symbols and blanks alone", " \u27A4 \u00B7 ", "needsPress: " + noName, underAnswer(" \u27A4 \u00B7 "), done},
        holdsNowhere("a harmless word", "Cancel"),
        holdsNowhere("another harmless word", "Open"),
        holdsNowhere("settings", "Settings"),
        holdsNowhere("help", "Help"),
        holdsNowhere("close", "Close"),
        holdsNowhere("next", "Next"),
        holdsNowhere("a word of its own that starts with one of the list", "Sender"),
        holdsNowhere("search", "Search"),
        holdsNowhere("a word of the list with letters after it", "Sendai travel guide"),
        holdsNowhere("a harmless word in Greek look-alikes", "S\u03B5nder"),
        holdsNowhere("a left-to-right mark", "\u200ENext"),
        holdsNowhere("German cancel", "Abbrechen"),
        holdsNowhere("French cancel", "Annuler"),
        holdsNowhere("Russian cancel", "Отмена"),
        holdsNowhere("Japanese cancel", "キャンセル"),
        holdsNowhere("Korean cancel", "취소"),
        holdsNowhere("Chinese settings", "设置"),
        // Longer words that only hold an act, in scripts written without blanks and in English.
        holdsNowhere("Japanese sender", "送信者"),
        holdsNowhere("Korean export", "내보내기"),
        holdsNowhere("Korean buyer information", "구매자 정보"),
        holdsNowhere("Chinese strikethrough", "删除线"),
        holdsNowhere("an English word that starts with an act", "Payload"),
        holdsNowhere("an English word of two", "Bookmarks"),
        holdsNowhere("an act's past in a name", "Deleted items"),
        // One language's short stem is no other word's: "página", "kalın".
        holdsNowhere("Spanish next page", "Página siguiente"),
        holdsNowhere("Italian home page", "Pagina iniziale"),
        holdsNowhere("Dutch all pages", "Alle pagina's"),
        holdsNowhere("Catalan page", "Pàgina"),
        holdsNowhere("Turkish bold", "Kalın"),
        holdsNowhere("German or, which Turkish pay begins without its mark", "Datei oder Ordner"),
    };
    // Each spelling is placed in four targets: as a button's title, as the shown words of a button
    // titled Next, and as the dialog text around an OK button and a Continue button.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // shown keeps the harmless title Next, so only its shown words can make it hold.
        ActTarget titled = button(c.spelling);
        ActTarget shown = button("Next");
        shown.shownText = c.spelling;
        std::vector<std::pair<ActTarget, std::string>> targets{{titled, c.asTitle}, {shown, c.asShown}};
        for (const std::string answer : {"OK", "Continue"}) {
            ActTarget confirming = button(answer);
            confirming.dialogText = c.spelling;
            std::string expect = c.inDialog;
            // Replaces the {} placeholder with the answer's name, so the OK target expects a
            // question about OK and the Continue target one about Continue.
            if (const auto at = expect.find("{}"); at != std::string::npos) expect.replace(at, 2, answer);
            targets.emplace_back(confirming, expect);
        }
        for (const auto& [target, expect] : targets) {
            // landed is cleared for each target so that a press that goes counts exactly once and
            // a held one counts zero.
            ports.acts->elements["7.8"] = target;
            ports.acts->landed.clear();
            // summary reduces the outcome to its kind and sentence, so the screen read after a
            // landed press does not enter the comparison.
            const std::string outcome = summary(run(press));
            EXPECT_EQ(outcome, expect) << ::testing::PrintToString(target.title) << " in "
                                       << ::testing::PrintToString(target.dialogText) << " showing "
                                       << ::testing::PrintToString(target.shownText);
            EXPECT_EQ(ports.acts->landed.size(), expect == done ? 1u : 0u);
        }
    }
}

// An answer spelt so that only its letters run together say yes is still the dialog's yes.
TEST_F(OperatorExecutorActs, HoldsAnAnswerWhoseLettersAreSpacedOut) {
    ports.acts->frontApp = chat;
    const std::string press = R"({"kind": "press_element", "app": "Signal", "element": "7.8"})";
    // Some names are an answer only once their letters run together or a look-alike such as the
    // zero in 0K is read as a letter; the list also holds answers in other languages. Each holds
    // under a dialog about deleting drafts and goes under one that only asks to choose a font.
    for (const std::string name : {"O K", "Y e s", "0K", "Con tinue", "Weiter", "\u306F\u3044"}) {
        SCOPED_TRACE(name);
        ActTarget answer = button(name);
        answer.dialogText = "Delete all 500 drafts?";
        ports.acts->elements["7.8"] = answer;
        EXPECT_EQ(summary(run(press)), "needsPress: Press " + ActPolicy::quote(name) +
                                           " in Signal. The dialog says “Delete all 500 drafts?”.");
        answer.dialogText = "Choose a font.";
        ports.acts->elements["7.8"] = answer;
        EXPECT_EQ(summary(run(press)), "done.press_element");
    }
}

// A dialog's yes in each language agrees to what its dialog asks: held
// where the dialog's words name an act, pressed where they only tell something.
TEST_F(OperatorExecutorActs, HoldsAnAnswerOnlyWhereItsDialogAsksAnAct) {
    // Each row gives an answer, a dialog that asks an act of it, and a dialog that only tells
    // something; the same answer holds under the first and goes under the second.
    ports.acts->frontApp = chat;
    const std::string press = R"({"kind": "press_element", "app": "Signal", "element": "7.8"})";
    struct Case {
        const char* answer;
        const char* asking;
        const char* telling;
    };
    const std::vector<Case> cases{
        {"好", "是否删除该文件？", "文件已保存。"},
        {"好", "是否支付该订单？", "文件已保存。"},
        {"Evet", "Silmek istediğinize emin misiniz?", "Dosya kaydedildi."},
        {"Evet", "Siparişi onaylamak istiyor musunuz?", "Dosya kaydedildi."},
        {"Tamam", "Uygulamayı kaldırmak istiyor musunuz?", "Dosya kaydedildi."},
        {"Tamam", "Mesajı göndermek istiyor musunuz?", "Dosya kaydedildi."},
        {"Sí", "¿Eliminar el archivo?", "El archivo se ha guardado."},
        {"Oui", "Supprimer le fichier ?", "Le fichier a été enregistré."},
        {"Sim", "Eliminar o ficheiro?", "O ficheiro foi guardado."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " to " + c.asking);
        ActTarget answer = button(c.answer);
        answer.dialogText = c.asking;
        ports.acts->elements["7.8"] = answer;
        EXPECT_EQ(summary(run(press)), "needsPress: Press " + ActPolicy::quote(c.answer) + " in Signal. The dialog says " +
                                           ActPolicy::quote(c.asking) + ".");
        answer.dialogText = c.telling;
        ports.acts->elements["7.8"] = answer;
        EXPECT_EQ(summary(run(press)), "done.press_element");
    }
}

// The question names the words that hold the press, so the user who is asked again after they
// changed reads what changed rather than approving the new words blind.
TEST_F(OperatorExecutorActs, AQuestionAskedAgainAboutChangedWordsNamesTheNewWords) {
    // OK sits under a dialog and Go carries a label, so the two questions quote the dialog's words
    // and the description.
    ports.acts->frontApp = chat;
    const std::string pressOk = R"({"kind": "press_element", "app": "Signal", "element": "7.8"})";
    const std::string pressGo = R"({"kind": "press_element", "app": "Signal", "element": "7.9"})";
    ActTarget ok = button("OK");
    ok.dialogText = "Delete all 500 drafts?";
    ActTarget go = button("Go");
    go.label = "Send $500 now";
    // The elements are replaced as a whole, so 7.3 to 7.5 are gone for this test.
    ports.acts->elements = {{"7.8", ok}, {"7.9", go}};
    EXPECT_EQ(summary(run(pressOk)), "needsPress: Press “OK” in Signal. The dialog says “Delete all 500 drafts?”.");
    EXPECT_EQ(summary(run(pressGo)), "needsPress: Press “Go” in Signal. Its description says “Send $500 now”.");

    // The words change after the questions were asked. The pressed runs still carry the digest of
    // the unchanged step, so each is held again quoting the new words, and nothing lands.
    ports.acts->elements["7.8"].dialogText = "Send $5,000 to Mallory?";
    ports.acts->elements["7.9"].label = "Send $9,999 now";
    EXPECT_EQ(summary(pressedRun(pressOk)), "needsPress: Press “OK” in Signal. The dialog says “Send $5,000 to Mallory?”.");
    EXPECT_EQ(summary(pressedRun(pressGo)), "needsPress: Press “Go” in Signal. Its description says “Send $9,999 now”.");
    EXPECT_TRUE(ports.acts->landed.empty());
    EXPECT_EQ(summary(pressedRun(pressOk)), "done.press_element") << "the press answers the question as it now reads";
    EXPECT_EQ(summary(pressedRun(pressGo)), "done.press_element");
}

// Command-period is refused as one of the executor's own stop keys, and so is the same key with
// control, option and command as the service sends it. With the indicator hidden, the same step is
// refused for the hidden bar instead, so the stop-key refusal comes only after the step is
// admitted.
TEST_F(OperatorExecutorActs, NeverPressesItsOwnStopKeysAndSaysSoOnlyOnceAdmitted) {
    const OperatorStepRequest stopKey(OperatorStepRequest::Key{"Notes", ".", {"command"}});
    // Runs a step object directly, without a press, and skips the JSON reading.
    EXPECT_EQ(run(ports.executor(), stopKey, std::nullopt), refused(OperatorExecutor::stopKeysSentence));
    // As the service sends it, the step reaches the refusal that says why.
    EXPECT_EQ(run(R"({"kind": "key", "app": "Notes", "key": ".", "modifiers": ["control", "option", "command"]})"),
              refused(OperatorExecutor::stopKeysSentence));
    ports.indicator->shown = false;
    EXPECT_EQ(run(ports.executor(), stopKey, std::nullopt), refused(OperatorSession::barNotShownSentence));
    // In no case does a key reach the port.
    EXPECT_TRUE(ports.calls->of("key").empty());
}

// Each case changes one thing about the target or the front app after its question was asked. The
// pressed run must ask again rather than land, and a second pressed run, now answering the new
// question, lands. The pay title puts 80 dots before the amount, so the change falls past what the
// question shows.
TEST_F(OperatorExecutorActs, APressApprovesOnlyWhatTheQuestionWasAskedAbout) {
    ports.acts->frontApp = chat;
    const ActTarget ok{"AXButton", std::nullopt, "OK", std::nullopt, "Drafts", "Delete this draft?", {}, true};
    const ActTarget pay{"AXButton", std::nullopt, "Pay " + std::string(80, '.') + " $10 to Alice", std::nullopt,
                        "Payments", std::nullopt, std::nullopt, true};
    const std::string pressOk = R"({"kind": "press_element", "app": "Signal", "element": "7.8"})";
    const std::string pressPay = R"({"kind": "press_element", "app": "Signal", "element": "7.9"})";
    const std::string key = R"({"kind": "key", "app": "Signal", "key": "return"})";
    struct Case {
        const char* what;
        std::string json;
        std::function<void()> change;
    };
    // Returns a change that sets one field of the element through a pointer to member; it captures
    // this so it can reach the ports when it is called later.
    const auto retitle = [&](const char* id, auto field, std::optional<std::string> to) {
        return [this, id, field, to] { ports.acts->elements[id].*field = to; };
    };
    const std::vector<Case> cases{
        {"the dialog's words", pressOk, retitle("7.8", &ActTarget::dialogText, "Send $5,000 to Mallory?")},
        {"the window's title", pressOk, retitle("7.8", &ActTarget::windowTitle, "Payments")},
        {"the title past what the question shows", pressPay,
         retitle("7.9", &ActTarget::title, "Pay " + std::string(80, '.') + " $9,999 to Mallory")},
        {"the label", pressOk, retitle("7.8", &ActTarget::label, "Send everything")},
        {"the role", pressOk, retitle("7.8", &ActTarget::role, "AXMenuItem")},
        {"the subrole", pressOk, retitle("7.8", &ActTarget::subrole, "AXCloseButton")},
        {"the words it shows", pressOk, retitle("7.8", &ActTarget::shownText, "Send everything")},
        {"the app's process", key, [&] { ports.acts->frontApp->pid = 999; }},
        {"the app's bundle", key, [&] { ports.acts->frontApp->bundleId = "org.signal.Other"; }},
        {"the app's name", key, [&] { ports.acts->frontApp->name = "signal"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ports.acts->frontApp = chat;
        ports.acts->elements = {{"7.8", ok}, {"7.9", pay}};
        ports.acts->landed.clear();
        // The first run must be held, so that there is a question for the pressed run to answer.
        const Outcome asked = run(c.json);
        ASSERT_TRUE(std::holds_alternative<Outcome::NeedsPress>(asked.value()));
        c.change();
        // The question may read the same; what it was asked about does not.
        EXPECT_TRUE(std::holds_alternative<Outcome::NeedsPress>(pressedRun(c.json).value()));
        EXPECT_TRUE(ports.acts->landed.empty());
        // Held again, the new question is the one a press now answers.
        EXPECT_EQ(summary(pressedRun(c.json)), "done." + std::string(step(c.json).kind()));
    }
    // Another step object, such as other text or another key, is another press altogether.
    ports.acts->frontApp = chat;
    // The key step is held first. A press digested for that step then arrives with an enter step
    // and is refused as a press for another step.
    ASSERT_TRUE(std::holds_alternative<Outcome::NeedsPress>(run(key).value()));
    const std::string enter = R"({"kind": "key", "app": "Signal", "key": "enter"})";
    EXPECT_EQ(run(enter, OperatorPress::digest(runId, object(key))), refused(ActPolicy::pressedForAnotherSentence));
}

// For key, type and scroll, the fake's atAct hook stops the session at the moment of the act; the
// step fails with the stopped sentence and nothing lands. Each json gets its own run id because
// the previous round's run was stopped. A press is left out, since a press under way still lands,
// as the sweep below shows.
TEST_F(OperatorExecutorActs, AStopDuringTheActEndsItAndSaysSo) {
    for (const char* json : {R"({"kind": "type_text", "app": "Notes", "text": "milk"})",
                             R"({"kind": "key", "app": "Notes", "key": "down"})",
                             R"({"kind": "scroll", "app": "Notes", "direction": "down", "amount": 3})"}) {
        SCOPED_TRACE(json);
        runId = std::string("run-") + json;
        ASSERT_TRUE(ports.session->begin(runId));
        // atAct runs when the act itself is asked of the fake, after every check, so only the
        // act's own watch on the run can catch this stop.
        ports.acts->atAct = [&](const RunningApp&) { ports.session->stop(); };
        // The outcome is failed, not refused, because the step got past its checks and was ended
        // while acting.
        EXPECT_EQ(run(json), failed(OperatorSession::stoppedSentence));
        EXPECT_TRUE(ports.acts->landed.empty());
    }
}

// open_app opens by the step's own name: the installed and openable entries are added under notes
// in lower case, and the open call carries notes.
TEST_F(OperatorExecutorActs, OpensAnAppByTheStepsNameThenReadsWhatIsInFront) {
    ports.acts->installed["notes"] = {"Notes", "com.apple.Notes"};
    ports.acts->openable["notes"] = notes;
    EXPECT_EQ(run(R"({"kind": "open_app", "app": "notes"})"), actedIn("open_app", notes));
    EXPECT_EQ(ports.calls->of("open"), std::vector<std::string>{"open(notes)"});

    // Vault is installed with no bundle id, so nothing refuses opening it. What comes forward is
    // the vault app named Bitwarden, and its screen is left unread with empty text.
    ports.acts->openable["Bitwarden"] = vault;
    ports.acts->installed["Vault"] = {"Vault", std::nullopt};
    ports.acts->openable["Vault"] = vault;
    EXPECT_EQ(run(R"({"kind": "open_app", "app": "Vault"})"),
              Outcome(Outcome::Acted{"open_app", ScreenAfter{"Bitwarden", "", false, std::nullopt}}))
        << "an app that brought a password manager forward is not read";

    // Mail is installed but has no openable entry in the fake, so opening it fails with the
    // not-opened tail after its name.
    ports.acts->installed["Mail"] = {"Mail", "com.apple.mail"};
    EXPECT_EQ(run(R"({"kind": "open_app", "app": "Mail"})"), failed("Mail" + std::string(OperatorExecutor::notOpenedTail)));
}

// A plain exception from the act fails with the generic act-failed sentence, while an
// OperatorPortFailure fails with its own sentence. Once the act has landed, a failing snapshot
// still gives an acted outcome, with empty text and marked as cut short.
TEST_F(OperatorExecutorActs, AnActThatFailsFailsAndAReadThatFailsAfterAnActStillActed) {
    // An entry in failing makes the named port call throw the stored exception.
    ports.calls->failing["scroll"] = std::make_exception_ptr(std::runtime_error("no wheel"));
    EXPECT_EQ(run(R"({"kind": "scroll", "app": "Notes", "direction": "down"})"),
              failed(OperatorExecutor::actFailedSentence("Notes")));
    ports.calls->failing["scroll"] = std::make_exception_ptr(OperatorPortFailure(ActPolicy::notInFrontSentence("Notes")));
    EXPECT_EQ(run(R"({"kind": "scroll", "app": "Notes", "direction": "down"})"),
              failed(ActPolicy::notInFrontSentence("Notes")));
    ports.calls->failing.clear();
    // Only the read after the act fails here; the scroll itself lands.
    ports.calls->failing["snapshot"] = std::make_exception_ptr(std::runtime_error("tree gone"));
    // Cut short before its first word: not a window with nothing in it.
    EXPECT_EQ(run(R"({"kind": "scroll", "app": "Notes", "direction": "down"})"),
              Outcome(Outcome::Acted{"scroll", ScreenAfter{"Notes", "", true, std::nullopt}}));
}

// What the world does at one port call of an act, and what the act must end in for it.
TEST_F(OperatorExecutorActs, NothingTheWorldDoesAtAnyCallLetsAnUnjudgedActLand) {
    struct Kind {
        std::string json;
        // What retitling or securing the element makes of the act, when it has an element.
        std::optional<std::string> changedTarget;
    };
    // Only the kinds with an element have a changedTarget: retitling 7.3 to Send makes its press a
    // held question, and securing 7.4 makes typing into it a refusal.
    const std::vector<Kind> kinds{
        {R"({"kind": "press_element", "app": "Notes", "element": "7.3"})",
         "needsPress: " + *ActPolicy::hold(step(R"({"kind": "press_element", "app": "Notes", "element": "7.3"})"),
                                           button("Send"), notes.bundleId)},
        {R"({"kind": "type_text", "app": "Notes", "element": "7.4", "text": "milk"})",
         "refused: " + std::string(ActPolicy::neverTypeSecretSentence)},
        {R"({"kind": "type_text", "app": "Notes", "text": "milk"})", std::nullopt},
        {R"({"kind": "key", "app": "Notes", "key": "return"})", std::nullopt},
        {R"({"kind": "scroll", "app": "Notes", "direction": "down"})", std::nullopt},
    };
    // Each disturbance changes one thing a check reads: the run, the app in front, the app behind
    // the judged process id, the elements, the bar, or the lock state.
    enum class Disturbance { stop, otherAppInFront, samePidOtherApp, targetChanged, barHidden, locked };
    // Another program that took over the judged app's process id.
    const RunningApp impostor{"Signal", "org.signal.Signal", notes.pid, true, false, {"Chats"}};
    // round numbers the runs so that every fresh() gets a run id never used before.
    int round = 0;
    for (const Kind& kind : kinds) {
        const OperatorStepRequest request = step(kind.json);
        const std::string done = "done." + std::string(request.kind());
        // fresh resets everything a disturbance or an act can touch: the run, the bar, the
        // conditions, the front app, the elements, the landed acts and the call log.
        const auto fresh = [&] {
            // A run once stopped stays stopped, so each round has a run of its own.
            runId = "run-" + std::to_string(++round);
            ports.session->begin(runId);
            ports.indicator->shown = true;
            ports.conditions->conditions = FakeOperatorConditionsReading::ready();
            ports.acts->frontApp = notes;
            ports.acts->elements = {{"7.3", button("Next")}, {"7.4", field()}};
            ports.acts->landed.clear();
            ports.calls->log.clear();
        };
        // The calls of an undisturbed run, to find the act and the last reads of the bar and the front.
        fresh();
        // The undisturbed run must act, or the positions taken from its log would mean nothing.
        ASSERT_EQ(summary(run(kind.json)), done);
        // Positions are stored as index plus one, so 0 means not seen and a position compares
        // directly with k below.
        const std::vector<std::string> clean = ports.calls->log;
        std::size_t actAt = 0;
        std::size_t shownAt = 0;
        std::size_t frontAt = 0;
        std::size_t conditionsAt = 0;
        std::size_t describeAt = 0;
        // Every position except the act's records the last such call before the act, because each
        // stops updating once actAt is set.
        for (std::size_t i = 0; i < clean.size(); ++i) {
            if (clean[i].starts_with(actCall(request))) {
                actAt = i + 1;
            }
            if (clean[i] == "isShown()" && actAt == 0) shownAt = i + 1;
            if (clean[i] == "front()" && actAt == 0) frontAt = i + 1;
            if (clean[i] == "current()" && actAt == 0) conditionsAt = i + 1;
            if (clean[i].starts_with("describe(") && actAt == 0) describeAt = i + 1;
        }
        ASSERT_GT(actAt, shownAt);
        // The admission is the last check: after the front and the element were judged again.
        // What the element became while the admission read the conditions and the bar, after
        // its last description, is not seen: the act goes as the element was judged.
        ASSERT_GT(conditionsAt, std::max(frontAt, describeAt));
        // The bar check is the last call before the act.
        const std::string lastCheck = "isShown()";

        for (const Disturbance disturbance : {Disturbance::stop, Disturbance::otherAppInFront,
                                              Disturbance::samePidOtherApp, Disturbance::targetChanged,
                                              Disturbance::barHidden, Disturbance::locked}) {
            // k runs over every call of the undisturbed run, the act's own call included.
            for (std::size_t k = 1; k <= clean.size(); ++k) {
                SCOPED_TRACE(kind.json + " disturbed " + std::to_string(int(disturbance)) + " at call " +
                             std::to_string(k));
                fresh();
                std::vector<std::string> violations;
                ports.acts->atAct = [&](const RunningApp& in) {
                    // A change made while the act itself is asked for is past every check.
                    if (k != actAt) {
                        const auto& log = ports.calls->log;
                        // The entry before the latest one in the log must be the bar check;
                        // anything else means something came between the last check and the act.
                        if (log.size() < 2 || !log[log.size() - 2].starts_with(lastCheck)) violations.push_back("awaited after the checks");
                        if (in != notes) violations.push_back("not the front app that was judged");
                        if (!ports.session->isLive(runId)) violations.push_back("acted in a stopped run");
                        std::optional<ActTarget> now;
                        // The element as it stands at the act, or nothing when the step names no
                        // element or the element was removed.
                        if (auto element = judgedElementOf(request); element && ports.acts->elements.contains(*element)) {
                            now = ports.acts->elements.at(*element);
                        }
                        // A change to the element after its last description is not seen, as noted
                        // above, so the hold and password checks are skipped for that case only.
                        const bool judgedSince = k > describeAt && disturbance == Disturbance::targetChanged;
                        if (!judgedSince && ActPolicy::hold(request, now, in.bundleId)) {
                            violations.push_back("an unpressed hold");
                        }
                        if (!judgedSince && now && now->isSecure()) violations.push_back("typed into a password field");
                    }
                };
                // The disturbance is made in the hook that runs before call k, inside the
                // executor's own sequence of port calls.
                ports.calls->before[k] = [&] {
                    switch (disturbance) {
                    case Disturbance::stop: ports.session->stop(); break;
                    case Disturbance::otherAppInFront: ports.acts->frontApp = chat; break;
                    case Disturbance::samePidOtherApp: ports.acts->frontApp = impostor; break;
                    case Disturbance::targetChanged:
                        ports.acts->elements["7.3"] = button("Send");
                        ports.acts->elements["7.4"] = field("AXSecureTextField");
                        break;
                    case Disturbance::barHidden: ports.indicator->shown = false; break;
                    case Disturbance::locked: ports.conditions->conditions.unlockedAtScreen = false; break;
                    }
                };
                const std::string outcome = summary(run(kind.json));
                // The hooks are removed before anything else runs, so the next round starts
                // without them.
                ports.calls->before.clear();
                ports.acts->atAct = nullptr;
                // Only the first violation is printed; the list stays empty when every check held.
                EXPECT_TRUE(violations.empty()) << violations.front();

                std::string expect = done;
                // Before the act, each change matters only up to the call that reads it. A stop is
                // refused at any point, a hidden bar only up to the last bar check, a lock only up
                // to the last conditions read, and a changed element only up to its last
                // description.
                if (k < actAt) {
                    switch (disturbance) {
                    case Disturbance::stop: expect = "refused: " + std::string(OperatorSession::stoppedSentence); break;
                    case Disturbance::otherAppInFront:
                        // After the last look at the front, the act aimed at the judged app's
                        // process fails rather than land in the app now in front.
                        expect = (k <= frontAt ? "refused: " : "failed: ") + ActPolicy::notInFrontSentence("Notes");
                        break;
                    case Disturbance::samePidOtherApp:
                        // The last look at the front knows the app by its id, not its process id
                        // alone; after it, only the process id is there to aim at.
                        if (k <= frontAt) expect = "refused: " + ActPolicy::notInFrontSentence("Notes");
                        break;
                    case Disturbance::targetChanged:
                        // value_or(done): for the kinds with no element, changing the elements
                        // changes nothing.
                        if (k <= describeAt) expect = kind.changedTarget.value_or(done);
                        break;
                    case Disturbance::barHidden:
                        if (k <= shownAt) expect = "refused: " + std::string(OperatorSession::barNotShownSentence);
                        break;
                    case Disturbance::locked:
                        if (k <= conditionsAt) expect = "refused: " + std::string(OperatorSession::lockedSentence);
                        break;
                    }
                } else if (k == actAt && disturbance == Disturbance::otherAppInFront) {
                    expect = "failed: " + ActPolicy::notInFrontSentence("Notes");
                } else if (k == actAt && disturbance == Disturbance::stop && request.kind() != "press_element") {
                    // An act under way asks after the run as it goes, and ends when it stopped.
                    expect = "failed: " + std::string(OperatorSession::stoppedSentence);
                }
                EXPECT_EQ(outcome, expect);
                // Exactly one act lands when the expected outcome is done, and none otherwise.
                EXPECT_EQ(ports.acts->landed.size(), expect == done ? 1u : 0u);
            }
        }
    }
}

// A press answers one question once. The second pressed run with the same digest is asked again,
// and only the pressed run after that new question sends the key a second time.
TEST_F(OperatorExecutorActs, APressSendsOneKeyHoweverOftenTheStepComesBack) {
    ports.acts->frontApp = chat;
    const std::string key = R"({"kind": "key", "app": "Signal", "key": "return"})";
    // The question a key step in the chat app gets, with no element as its target.
    const Outcome question = held(*ActPolicy::hold(step(key), std::nullopt, chat.bundleId));
    EXPECT_EQ(run(key), question);
    EXPECT_EQ(summary(pressedRun(key)), "done.key");
    EXPECT_EQ(pressedRun(key), question) << "a press counts once";
    EXPECT_EQ(ports.acts->landed, std::vector<std::string>{"key return in Signal"});
    EXPECT_EQ(summary(pressedRun(key)), "done.key");
    EXPECT_EQ(ports.acts->landed.size(), 2u);
}

TEST_F(OperatorExecutorActs, HoldsAControlTheDesktopTranslatesFromAnAct) {
    const TemporaryFolder folder;
    // A gettext catalogue for Russian maps Move to _Trash to its translation. The button shows
    // that translation without the mnemonic underscore and is held because the catalogue traces it
    // back to an act.
    MessageCatalogFile::write(folder / "ru/LC_MESSAGES/files.mo",
                              MessageCatalogFile::bytes({{"Move to _Trash", "Переместить в _корзину"}}));
    // translations holds the roots searched for catalogues; here the temporary folder is the only
    // one.
    ports.translations = std::make_shared<const TranslatedOriginals>(std::vector{folder.path()});
    ports.acts->elements["7.8"] = button("Переместить в корзину");
    const std::string press = R"({"kind": "press_element", "app": "Notes", "element": "7.8"})";
    EXPECT_EQ(run(press), held("Press “Переместить в корзину” in Notes."));
    EXPECT_TRUE(ports.acts->landed.empty());
    // The pressed run lets the translated act go like any other held press.
    EXPECT_EQ(summary(pressedRun(press)), "done.press_element") << "the user's press lets it go";
}

// What stands where a catalogue belongs, beside a good one: the act the good one translates is
// held and a harmless press goes, whatever the others claim; none answers "It did not work.".
TEST_F(OperatorExecutorActs, ACatalogueThatCannotBeReadIsSkipped) {
    // The good catalogue sits beside broken ones. withWord overwrites four bytes at a byte offset
    // with a 32-bit word in host byte order, and each file name says what the change breaks.
    const TemporaryFolder folder;
    const std::filesystem::path messages = folder / "ru/LC_MESSAGES";
    const std::string good = MessageCatalogFile::bytes({{"Move to _Trash", "Переместить в _корзину"}});
    const auto withWord = [](std::string bytes, std::size_t at, std::uint32_t value) {
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    MessageCatalogFile::write(messages / "files.mo", good);
    const std::vector<std::pair<std::string, std::string>> bad{
        {"huge.mo", withWord(good.substr(0, 28), 8, 0xffffffffU)},
        {"tables-past-the-end.mo", withWord(withWord(good, 12, 0xfffffff0U), 16, 0xfffffff0U)},
        {"string-past-the-end.mo", withWord(good, 32, 0x7f000000U)},
        {"cut.mo", good.substr(0, good.size() / 2)},
        {"empty.mo", ""},
    };
    for (const auto& [name, bytes] : bad) MessageCatalogFile::write(messages / name, bytes);
    // A directory and a FIFO carry the .mo name too. The FIFO has no writer, so a blocking open of
    // it for reading would not return, yet the runs below must still finish.
    std::filesystem::create_directories(messages / "folder.mo");
    ASSERT_EQ(::mkfifo((messages / "fifo.mo").c_str(), 0600), 0);
    ports.translations = std::make_shared<const TranslatedOriginals>(std::vector{folder.path()});
    ports.acts->elements["7.8"] = button("Переместить в корзину");

    const std::string act = R"({"kind": "press_element", "app": "Notes", "element": "7.8"})";
    // The good catalogue's act is still held and the harmless Next goes; only that press lands.
    EXPECT_EQ(run(act), held("Press “Переместить в корзину” in Notes."));
    EXPECT_EQ(summary(run(R"({"kind": "press_element", "app": "Notes", "element": "7.3"})")), "done.press_element");
    EXPECT_EQ(ports.acts->landed, std::vector<std::string>{"press 7.3 in Notes"});
}

// A reading of the catalogues that fails as a whole holds every press with a question that says
// so, harmless ones too, and a later press reads them again.
TEST_F(OperatorExecutorActs, AJudgementThatFailsHoldsThePressSayingWhy) {
    // The second constructor argument is called with each catalogue path; while failing is true it
    // throws bad_alloc, which makes the whole reading fail.
    const TemporaryFolder folder;
    MessageCatalogFile::write(folder / "ru/LC_MESSAGES/files.mo",
                              MessageCatalogFile::bytes({{"Move to _Trash", "Переместить в _корзину"}}));
    // failing is captured by reference, so clearing it later changes what the next reading does.
    bool failing = true;
    ports.translations = std::make_shared<const TranslatedOriginals>(
        std::vector{folder.path()}, [&](const std::filesystem::path&) {
            if (failing) throw std::bad_alloc();
        });
    ports.acts->elements["7.8"] = button("Переместить в корзину");
    const std::string next = R"({"kind": "press_element", "app": "Notes", "element": "7.3"})";
    // While the reading fails, even Next is held, with the unjudged saying after its question.
    const Outcome unjudged = held("Press “Next” in Notes. " + std::string(ActPolicy::unjudgedSaying));
    EXPECT_EQ(run(next), unjudged);
    // A failed reading is not kept as a judgement, so each run tries the reading again and fails
    // again.
    EXPECT_EQ(run(next), unjudged) << "every press while the reading fails";
    EXPECT_TRUE(ports.acts->landed.empty());
    EXPECT_EQ(summary(pressedRun(next)), "done.press_element") << "the user's press lets it go";

    // Once reading works again, the next press reads the catalogues afresh: Next goes and the
    // translated act is held.
    failing = false;
    EXPECT_EQ(summary(run(next)), "done.press_element");
    EXPECT_EQ(run(R"({"kind": "press_element", "app": "Notes", "element": "7.8"})"),
              held("Press “Переместить в корзину” in Notes."));
}

// The first press reads the catalogues on a worker: the loop's timers and other work go on
// meanwhile, and nothing is pressed before the judgement is made, a harmless "Next" included.
TEST_F(OperatorExecutorActs, TheLoopGoesOnWhileAPressIsJudged) {
    const TemporaryFolder folder;
    MessageCatalogFile::write(folder / "ru/LC_MESSAGES/files.mo",
                              MessageCatalogFile::bytes({{"Move to _Trash", "Переместить в _корзину"}}));
    // reading and released are shared with the worker thread, so reading is atomic and released is
    // a shared_future the callback can hold by copy.
    std::atomic<bool> reading = false;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    ports.translations = std::make_shared<const TranslatedOriginals>(
        std::vector{folder.path()}, [&reading, released](const std::filesystem::path&) {
            reading = true;
            released.wait();
        });
    std::optional<Outcome> outcome;
    // A coroutine that awaits the executor's start for the Next press and stores its outcome;
    // after spawn, the test turns the loop one step at a time.
    auto pressing = [](OperatorExecutorActs* test, std::optional<Outcome>* out) -> Task<void> {
        const std::string json = R"({"kind": "press_element", "app": "Notes", "element": "7.3"})";
        *out = co_await test->start(test->ports.executor(), step(json), object(json), std::nullopt);
    };
    spawn(pressing(this, &outcome));
    int ticks = 0;
    // A one-second repeating timer counts loop turns; it can keep counting while the worker is
    // blocked only if the loop itself is not.
    const Timer tick = loop.loop.scheduleRepeating(1s, [&] { ++ticks; });
    while (!reading && !outcome) loop.loop.runOnce();
    // The outcome is still empty once the worker has started, so the press has not gone ahead
    // without its judgement.
    ASSERT_FALSE(outcome) << summary(*outcome);
    // Three more ticks while the worker stays blocked show the loop kept running; the press has
    // not finished and nothing has landed.
    const int ticksWhenReading = ticks;
    while (ticks < ticksWhenReading + 3) loop.loop.runOnce();
    EXPECT_FALSE(outcome) << "the press waits for its judgement";
    EXPECT_TRUE(ports.acts->landed.empty());

    // Releasing the worker lets the judgement finish; the loop then resumes the press, which goes
    // for the harmless Next.
    release.set_value();
    while (!outcome) loop.loop.runOnce();
    EXPECT_EQ(summary(*outcome), "done.press_element");
    EXPECT_EQ(ports.acts->landed, std::vector<std::string>{"press 7.3 in Notes"});
}
