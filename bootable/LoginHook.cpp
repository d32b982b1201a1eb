#include "bootable/LoginHook.h"

#include "platform/ToolRunner.h"

#include <QStringList>

namespace {

const QString kDomain = QStringLiteral("com.apple.loginwindow");
const QString kKey = QStringLiteral("LoginHook");

} // namespace

bool LoginHook::Replace(const QString& hook, QString* error)
{
    if (!m_replaced) {
        const ToolResult read = RunTool(QStringLiteral("defaults"), {QStringLiteral("read"), kDomain, kKey});
        // A key that was never set is reported as a pair that "does not exist".
        const bool absent = read.started && !read.timedOut && read.exitCode == 1
            && QString::fromUtf8(read.err).contains(QLatin1String("does not exist"));
        if (!read.ok() && !absent) {
            *error = read.error.isEmpty() ? QStringLiteral("defaults read %1 %2").arg(kDomain, kKey) : read.error;
            return false;
        }
        m_hadHook = !absent;
        m_saved = QString::fromUtf8(read.out).trimmed();
    }
    const ToolResult write = RunTool(QStringLiteral("defaults"), {QStringLiteral("write"), kDomain, kKey, hook});
    // Even a failed write may have changed the key: the user's hook goes back either way.
    m_replaced = true;
    if (!write.ok()) {
        *error = write.error;
        return false;
    }
    return true;
}

bool LoginHook::Restore()
{
    if (!m_replaced)
        return true;
    m_replaced = false;
    const QStringList args = m_hadHook ? QStringList{QStringLiteral("write"), kDomain, kKey, m_saved}
                                       : QStringList{QStringLiteral("delete"), kDomain, kKey};
    return RunTool(QStringLiteral("defaults"), args).ok();
}
