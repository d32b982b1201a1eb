#pragma once
#include "ui/TitleButtons.h"

namespace mendora {

// The start page's task buttons: flat, reporting the pointer entering and leaving.
class RebuildCustomButton : public HoverButton
{
    Q_OBJECT
public:
    using HoverButton::HoverButton;
};

class PermissionsCustomButton : public HoverButton
{
    Q_OBJECT
public:
    using HoverButton::HoverButton;
};

class JournalingCustomButton : public HoverButton
{
    Q_OBJECT
public:
    using HoverButton::HoverButton;
};

} // namespace mendora
