#pragma once
#include <QtGlobal>

// Reads count sectors of the current scan source (GlobalApp::strSourcePath).
qint64 ReadSourceSectors(qint64 sector, void* buffer, int count, quint32 sectSize);
