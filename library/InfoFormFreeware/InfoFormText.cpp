/*
 * Composes what the about dialog says and decides where it opens, as plain strings and a boolean
 * that both dialogs share. The label text is four paragraphs joined by double CRs, with the year
 * taken from the caller. The mail link joins the support address and a subject made of product,
 * version and Windows version. The placement rule converts the screen size from twips to pixels
 * and tests it against 640 by 480.
 */
#include "InfoFormFreeware/InfoFormText.h"

#include "ZKSAMMLUNG2DIVFU/Text.h"
#include "runtime/Maker.h"

namespace zk {
namespace {

constexpr char kCr = '\r';
// Fallback factor when the screen reports a factor of zero or less.
constexpr int kTwipsPerPixel = 15;

int ValidTwipsPerPixel(int tpp) { return tpp > 0 ? tpp : kTwipsPerPixel; }

}  // namespace

std::string InfoFormText(const InfoProduct& product, const std::string& versionText, int year) {
  const std::string cr(1, kCr);
  std::string text = product.name + versionText + " –" +
                     ChooseString(" ", product.description.empty() ? 0 : -1, "") +
                     product.description;
  text += cr + cr;
  std::string yyyy = std::to_string(year);
  // The year is padded to four digits only when it is not negative. For example, 987 becomes
  // "0987", and -5 stays "-5".
  if (year >= 0 && yyyy.size() < 4) yyyy.insert(0, 4 - yyyy.size(), '0');
  text += "Ein Programm von " + std::string(maker::kName) + ", © " + yyyy +
          ". Alle Rechte vorbehalten.";
  text += cr + cr;
  text +=
      "Dieses Programm ist Freeware: Sie dürfen es kostenlos benutzen und unverändert "
      "weitergeben. Es wird ohne jede Gewährleistung geliefert, so wie es ist; für Schäden, die "
      "aus seiner Benutzung entstehen, wird keine Haftung übernommen.";
  text += cr + cr;
  text +=
      "Verbesserungsvorschläge sind mir immer gern willkommen. Weitere interessante Tools und "
      "Infos finden Sie auf meiner Web-Site unter ";
  // The web site ends the text, with no full stop after it.
  text += maker::kWebSite;
  return text;
}

std::string InfoFormMailLink(const InfoProduct& product, const std::string& versionText,
                             const std::string& windowsVersion) {
  return std::string("mailto:") + maker::kSupportMail + "?subject=" + product.name + versionText +
         " unter Windows " + windowsVersion;
}

bool InfoFormAtTopLeft(const ScreenPort& screen) {
  const double height =
      double{1} * screen.HeightTwips() / ValidTwipsPerPixel(screen.TwipsPerPixelY());
  const double width =
      double{1} * screen.WidthTwips() / ValidTwipsPerPixel(screen.TwipsPerPixelX());
  // A screen of 9600 by 7200 twips at 15 twips per pixel measures 640 by 480 pixels, so it opens
  // at the top left. One of the two limits is enough.
  return height <= 480 || width <= 640;
}

}  // namespace zk
