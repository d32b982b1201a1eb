#pragma once
#include "TestSupport.h"
#include "UpdateTestServer.h"

#include "common/PropertyList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/RecoveryProduct.h"
#include "update/UpdateProtocol.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

// The product configuration and the version store an update test runs with, put
// back as they were when it ends.
class UpdateConfig
{
public:
    explicit UpdateConfig(const QString& link, bool plainHttpCheck = false)
        : m_oldPlist(App().strPlistPath)
    {
        App().strPlistPath = m_dir.file("Salvora.plist");
        PropertyList plist(App().strPlistPath);
        plist.SetValue(QStringLiteral("UpdateLink"), link);
        if (plainHttpCheck)
            plist.SetValue(QStringLiteral("UpdateCheckOverHttp"), true);
        EXPECT_TRUE(plist.Save());
        QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).remove("Configuration");
        for (const UpdateProduct* product : {&RecoveryProduct(), &RepairProduct()})
            OpenVersionStore(*product)->clear();
        UpdateVersionAvailable() = 0;
        softwareUpdate() = {};
    }
    ~UpdateConfig()
    {
        App().strPlistPath = m_oldPlist;
        for (const UpdateProduct* product : {&RecoveryProduct(), &RepairProduct()}) {
            OpenVersionStore(*product)->clear();
            QFile::remove(VersionTxtPath(*product));
        }
        UpdateCaCertificates().clear();
        SetUpdatePublicKey(QByteArray());
        UpdateVersionAvailable() = 0;
        softwareUpdate() = {};
    }
    void StoreVersion(const UpdateProduct& product, const QString& line)
    {
        OpenVersionStore(product)->setValue(QStringLiteral("VNo"), line);
    }

    // The repair program configured by this property list.
    UpdateProduct Repair() const { return RepairProduct(App().strPlistPath); }

private:
    TempDir m_dir;
    QString m_oldPlist;
};

// Waits for a signal already spied on; false after 20 s.
inline bool WaitFor(QSignalSpy& spy)
{
    return !spy.isEmpty() || spy.wait(20000);
}
