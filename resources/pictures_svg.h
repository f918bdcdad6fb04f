// Our own drawings, kept as SVG text so that they render crisply at any screen scale.
// The eight small pictures are drawn on a 16 x 16 grid; the program icon on 32 x 32.
#pragma once

#include <array>
#include <string_view>

namespace orvena::resources {

// A blue disc with a white "i": neutral information.
inline constexpr std::string_view kInfoSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#5b9bea"/><stop offset="1" stop-color="#1f5fbf"/></linearGradient></defs>
<circle cx="8" cy="8" r="7.3" fill="url(#g)" stroke="#174a96" stroke-width="0.8"/>
<circle cx="8" cy="4.6" r="1.2" fill="#fff"/>
<rect x="6.9" y="6.6" width="2.2" height="5.8" rx="0.6" fill="#fff"/>
</svg>)svg";

// A green disc with a white check mark: success.
inline constexpr std::string_view kSuccessSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#6fcf5a"/><stop offset="1" stop-color="#2e8b1f"/></linearGradient></defs>
<circle cx="8" cy="8" r="7.3" fill="url(#g)" stroke="#236b17" stroke-width="0.8"/>
<path d="M4.3 8.3 L7 11 L11.9 5.4" fill="none" stroke="#fff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg";

// A red disc with a white "!": an error that ends the session.
inline constexpr std::string_view kErrorSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#f0625a"/><stop offset="1" stop-color="#c0201a"/></linearGradient></defs>
<circle cx="8" cy="8" r="7.3" fill="url(#g)" stroke="#961812" stroke-width="0.8"/>
<rect x="6.9" y="3.4" width="2.2" height="6.2" rx="0.7" fill="#fff"/>
<circle cx="8" cy="11.9" r="1.2" fill="#fff"/>
</svg>)svg";

// A yellow triangle with a "!": a warning, the session goes on.
inline constexpr std::string_view kWarningSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#ffe26a"/><stop offset="1" stop-color="#f2b705"/></linearGradient></defs>
<path d="M8 1.2 L15.2 14.4 L0.8 14.4 Z" fill="url(#g)" stroke="#b58300" stroke-width="0.8" stroke-linejoin="round"/>
<rect x="7.05" y="5.2" width="1.9" height="5.2" rx="0.6" fill="#3a2c00"/>
<circle cx="8" cy="12.3" r="1.05" fill="#3a2c00"/>
</svg>)svg";

// A grey disc with a green curved arrow: the usage tab.
inline constexpr std::string_view kUsageTabSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#e4e4e4"/><stop offset="1" stop-color="#a8a8a8"/></linearGradient></defs>
<circle cx="8" cy="8" r="7.3" fill="url(#g)" stroke="#7a7a7a" stroke-width="0.8"/>
<path d="M4.2 10.2 A4.2 4.2 0 1 1 10.8 11.4" fill="none" stroke="#2f9e22" stroke-width="1.9" stroke-linecap="round"/>
<path d="M12.9 9.4 L11.6 13.5 L8.4 11.2 Z" fill="#2f9e22"/>
</svg>)svg";

// A globe with a green downward arrow: the fast-internet tab.
inline constexpr std::string_view kFastTabSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<defs><radialGradient id="g" cx="0.35" cy="0.3" r="0.8"><stop offset="0" stop-color="#9fd3ff"/><stop offset="1" stop-color="#2a6fc9"/></radialGradient></defs>
<circle cx="7" cy="7" r="6.2" fill="url(#g)" stroke="#1d4f92" stroke-width="0.8"/>
<path d="M0.8 7 H13.2 M7 0.8 V13.2 M2 3.6 Q7 5.6 12 3.6 M2 10.4 Q7 8.4 12 10.4" fill="none" stroke="#dff0ff" stroke-width="0.7"/>
<ellipse cx="7" cy="7" rx="2.8" ry="6.2" fill="none" stroke="#dff0ff" stroke-width="0.7"/>
<path d="M10.4 7.4 H13.6 V11 H15.6 L12 15.4 L8.4 11 H10.4 Z" fill="#33b024" stroke="#1e6e15" stroke-width="0.7" stroke-linejoin="round"/>
</svg>)svg";

// A sheet of paper with a folded corner: the invoices tab.
inline constexpr std::string_view kInvoicesTabSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<path d="M3 1 H10 L13.5 4.5 V15 H3 Z" fill="#ffffff" stroke="#6b6b6b" stroke-width="0.9" stroke-linejoin="round"/>
<path d="M10 1 V4.5 H13.5" fill="#e0e0e0" stroke="#6b6b6b" stroke-width="0.9" stroke-linejoin="round"/>
<path d="M5 7 H11.5 M5 9.2 H11.5 M5 11.4 H9.5" stroke="#8a8a8a" stroke-width="0.9"/>
</svg>)svg";

// A person: the account items.
inline constexpr std::string_view kPersonSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<defs><linearGradient id="b" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#6a9be0"/><stop offset="1" stop-color="#2c5fa8"/></linearGradient>
<linearGradient id="h" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#ffe0c4"/><stop offset="1" stop-color="#e6a77a"/></linearGradient></defs>
<path d="M2.2 15.3 V13.2 C2.2 10.6 4.8 9.3 8 9.3 C11.2 9.3 13.8 10.6 13.8 13.2 V15.3 Z" fill="url(#b)" stroke="#1f4680" stroke-width="0.8" stroke-linejoin="round"/>
<circle cx="8" cy="5" r="3.6" fill="url(#h)" stroke="#a0683e" stroke-width="0.8"/>
</svg>)svg";

// The eight pictures in image-list order: log kinds 0 to 3, the three tabs, the account.
inline constexpr std::array<std::string_view, 8> kImageListSvg = {
    kInfoSvg,     kSuccessSvg, kErrorSvg,       kWarningSvg,
    kUsageTabSvg, kFastTabSvg, kInvoicesTabSvg, kPersonSvg};

// The program icon and About logo: a green speech bubble with a bar chart of usage.
inline constexpr std::string_view kProgramSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#4cc13b"/><stop offset="1" stop-color="#1d7a12"/></linearGradient></defs>
<path d="M6 2.5 H26 A4 4 0 0 1 30 6.5 V20.5 A4 4 0 0 1 26 24.5 H14 L7.5 30 V24.5 H6 A4 4 0 0 1 2 20.5 V6.5 A4 4 0 0 1 6 2.5 Z" fill="url(#g)" stroke="#155c0c" stroke-width="1.2" stroke-linejoin="round"/>
<rect x="8" y="13" width="3.6" height="7" rx="0.8" fill="#fff"/>
<rect x="14.2" y="9.5" width="3.6" height="10.5" rx="0.8" fill="#fff"/>
<rect x="20.4" y="6.5" width="3.6" height="13.5" rx="0.8" fill="#fff"/>
</svg>)svg";

}  // namespace orvena::resources
