#pragma once
// The pictures of both programs' windows, from the program's folder (the build and the
// installation put them there); drawn by the program where a file is missing, so that a window
// never lacks them.
#include <QIcon>
#include <QPixmap>
#include <string>

namespace zk::qt {

// A picture file of the program's folder (AppFolder()); a null pixmap when it is missing.
QPixmap ProgramFolderPicture(const std::string& fileName);

// The program's icon (window and tray): the file in the program's folder, else the style's
// computer icon.
QIcon ProgramIcon(const std::string& fileName);

// The maker's banner (`Image1`, "banner_maker.png") and the partner magazine's (`Image2`,
// "banner_partner.png"), 300 x 60 pixels.
QPixmap MakerBanner();
QPixmap PartnerBanner();

}  // namespace zk::qt
