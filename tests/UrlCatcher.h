#pragma once
#include "ui/LinkOpener.h"

#include <QList>
#include <QUrl>

// Catches the links the windows hand to the desktop instead of opening a browser.
class UrlCatcher
{
public:
    UrlCatcher()
    {
        SetLinkCatcher([this](const QUrl& url) { opened.append(url); });
    }
    ~UrlCatcher() { SetLinkCatcher({}); }
    UrlCatcher(const UrlCatcher&) = delete;
    UrlCatcher& operator=(const UrlCatcher&) = delete;

    QList<QUrl> opened;
};
