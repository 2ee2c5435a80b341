#pragma once

#include <optional>
#include <string>

namespace tarvo {

// What the element of an act is, as the actor describes it.
struct ActTarget {
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    std::optional<std::string> title;
    std::optional<std::string> label;
    // The title of the element's window.
    std::optional<std::string> windowTitle;
    // The text of the dialog or sheet the element is in.
    std::optional<std::string> dialogText;
    // The words the control shows on the screen, where the accessibility tree gives them apart
    // from its name: a web button's text under an accessible name of its own.
    std::optional<std::string> shownText;
    std::optional<bool> enabled;
    // The window the element's dialog stands over, as the platform names it.
    std::optional<std::string> dialogOwner = std::nullopt;

    // The title, else the label, else the shown text, trimmed, when one has a letter or digit a
    // person can read; else the role; else "control".
    std::string name() const;
    // A password field, by its role or its subrole.
    bool isSecure() const;

    bool operator==(const ActTarget&) const = default;
};

} // namespace tarvo
