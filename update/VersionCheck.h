#pragma once
#include "update/UpdateProduct.h"
#include "update/UpdateVersion.h"

#include <QObject>
#include <QString>

class UpdateFetch;

// One update check of a product: fetches its version file, keeps its copy at VersionTxtPath()
// for the offer, and decides. Checks run one at a time; a check started while
// another runs waits for it.
class VersionCheck : public QObject
{
    Q_OBJECT

public:
    explicit VersionCheck(const UpdateProduct& product, QObject* parent = nullptr);
    ~VersionCheck() override;

    void Start();

    UpdateKind Kind() const { return m_kind; }
    const QString& VersionLine() const { return m_versionLine; }
    // Why the check could not ask the server, or how the request failed; empty otherwise.
    const QString& Error() const { return m_error; }

signals:
    void Finished();

private:
    void Run();
    void OnFetched(bool ok, const QString& error);
    void Done();

    const UpdateProduct m_product;
    UpdateFetch* m_pFetch;
    UpdateKind m_kind = UpdateKind::None;
    QString m_versionLine;
    QString m_error;
};
