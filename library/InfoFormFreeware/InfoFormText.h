#pragma once
// What the about dialog of both programs says and where it stands, without the dialog itself:
// the dialog's layout in twips, the text of its label, the link of its mail button and its
// placement rule. The Qt dialog (InfoFormFreeware.h) and the Win32 dialog (library/win) show
// the same.
#include <string>

#include "runtime/Ports.h"

namespace zk {

// Place and size in twips of the dialog's client area and of its controls.
struct TwipsRect {
  int left, top, width, height;
};
inline constexpr int kInfoFormClientWidth = 9390;
inline constexpr int kInfoFormClientHeight = 6360;
inline constexpr TwipsRect kInfoFormImage1{90, 120, 915, 6135};
inline constexpr TwipsRect kInfoFormLabel0{1140, 120, 8115, 5415};
// Line1 runs from (1140, 5580) to (9300, 5580).
inline constexpr TwipsRect kInfoFormLine1{1140, 5580, 8160, 0};
inline constexpr TwipsRect kInfoFormBtn[4] = {{1140, 5700, 1275, 555},
                                              {2490, 5700, 1575, 555},
                                              {4140, 5700, 1695, 555},
                                              {8190, 5700, 1125, 555}};
inline constexpr double kInfoFormLabelPointSize = 9.75;

// The program that the dialog is about.
struct InfoProduct {
  std::string name;         // "Telvira", "Hostorix"
  std::string description;  // its one-line description; may be empty
};

// The text of Label(0), lines separated by CR (13), an empty line being two CRs in a row:
// product + versionText + " –" (+ " " + description when there is one); the maker's credit line
// with the year; the terms of use; the invitation to send suggestions with the maker's web site.
std::string InfoFormText(const InfoProduct& product, const std::string& versionText, int year);
// The mail button's link: "mailto:" + support address + "?subject=" + product + versionText +
// " unter Windows " + windowsVersion, the subject as it is (not percent-encoded).
std::string InfoFormMailLink(const InfoProduct& product, const std::string& versionText,
                             const std::string& windowsVersion);
// True when the dialog opens at the screen's top left corner: a screen of 480 pixels height or
// less, or of 640 pixels width or less. Otherwise the dialog is centred.
bool InfoFormAtTopLeft(const ScreenPort& screen);

}  // namespace zk
