#pragma once
// The two callbacks through which a mesher talks to its host application.
#include <cstdint>

#include "host/mesh/status.h"

class QORMshMessage;

// Receives every message of a mesher. The record stays owned by the caller and lives only
// for the duration of the call. The returned status is informative; senders may ignore it.
using QORMshMessageCallback = QORMshStatus (*)(const QORMshMessage* message, void* userData);

// Asked by a running mesher whether it should stop. The callee writes its answer into
// `status` (the caller starts it at 0); the meaning of the values is the mesher's
// (0 carries on). A non-zero return means the callback itself failed.
using QORMshInterruptCallback = QORMshStatus (*)(std::int32_t& status, void* userData);
