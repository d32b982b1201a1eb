#pragma once
#include <QByteArray>

// True only when `signature` is a valid Ed25519 signature of `data` by the key
// in `publicKeyPem` (a PEM "PUBLIC KEY"). Any other key type or any doubt is false.
bool VerifyDetachedSignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyPem);
