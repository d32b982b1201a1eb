#include "recovery/engine/app/GlobalApp.h"

#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "recovery/engine/settings/SavingFilter.h"

namespace {

QString ScrollBarStyle()
{
    const QString img = QStringLiteral(":/images/Resources/ScrollBar/");
    return QStringLiteral(
               "QScrollBar:vertical { width: 12px; margin: 4px 0 4px 0; background: transparent;"
               " border-image: url(%1VTrack.png) 4 0 4 0 stretch stretch; }"
               "QScrollBar::handle:vertical { min-height: 20px;"
               " border-image: url(%1VHandle.png) 4 0 4 0 stretch stretch; }"
               "QScrollBar::handle:vertical:hover { border-image: url(%1VHandleHover.png) 4 0 4 0 stretch stretch; }"
               "QScrollBar::handle:vertical:pressed { border-image: url(%1VHandlePressed.png) 4 0 4 0 stretch stretch; }"
               "QScrollBar::sub-line:vertical { height: 4px; subcontrol-position: top; subcontrol-origin: margin;"
               " border-image: url(%1UpArrow.png); }"
               "QScrollBar::sub-line:vertical:hover { border-image: url(%1UpArrowHover.png); }"
               "QScrollBar::sub-line:vertical:pressed { border-image: url(%1UpArrowPressed.png); }"
               "QScrollBar::add-line:vertical { height: 4px; subcontrol-position: bottom; subcontrol-origin: margin;"
               " border-image: url(%1DownArrow.png); }"
               "QScrollBar::add-line:vertical:hover { border-image: url(%1DownArrowHover.png); }"
               "QScrollBar::add-line:vertical:pressed { border-image: url(%1DownArrowPressed.png); }"
               "QScrollBar:horizontal { height: 12px; margin: 0 4px 0 4px; background: transparent;"
               " border-image: url(%1HTrack.png) 0 6 0 6 stretch stretch; }"
               "QScrollBar::handle:horizontal { min-width: 20px;"
               " border-image: url(%1HHandle.png) 0 6 0 6 stretch stretch; }"
               "QScrollBar::handle:horizontal:hover { border-image: url(%1HHandleHover.png) 0 6 0 6 stretch stretch; }"
               "QScrollBar::handle:horizontal:pressed { border-image: url(%1HHandlePressed.png) 0 6 0 6 stretch stretch; }"
               "QScrollBar::sub-line:horizontal { width: 4px; subcontrol-position: left; subcontrol-origin: margin;"
               " border-image: url(%1LeftArrow.png); }"
               "QScrollBar::sub-line:horizontal:hover { border-image: url(%1LeftArrowHover.png); }"
               "QScrollBar::sub-line:horizontal:pressed { border-image: url(%1LeftArrowPressed.png); }"
               "QScrollBar::add-line:horizontal { width: 4px; subcontrol-position: right; subcontrol-origin: margin;"
               " border-image: url(%1RightArrow.png); }"
               "QScrollBar::add-line:horizontal:hover { border-image: url(%1RightArrowHover.png); }"
               "QScrollBar::add-line:horizontal:pressed { border-image: url(%1RightArrowPressed.png); }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
               "QAbstractScrollArea::corner { background: transparent; }")
        .arg(img);
}

} // namespace

GlobalApp::GlobalApp()
    : strScrollBarStyle(ScrollBarStyle())
{
}

GlobalApp::~GlobalApp()
{
    FreeExtensionList();
    FreeMaskList(*this);
    FreeFileTypeList(&m_pFileTypeList, &m_pFileTypeListEnd);
    FreeFileTypeList(&m_pActiveFileTypeList, &m_pActiveFileTypeListEnd);
    delete m_pOpticalContext;
}

GlobalApp& App()
{
    static GlobalApp app;
    return app;
}
