#pragma once
// The host's mesher base: what every mesher exposes to the host application (callbacks,
// replay, mesh results).
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "host/mesh/callbacks.h"
#include "host/mesh/indices.h"
#include "host/mesh/message.h"
#include "host/mesh/records.h"
#include "host/mesh/status.h"

class QORIMshMesh;

class QORIMshMesher {
 public:
  // How many of the last received messages the base keeps (the count covers all).
  static constexpr std::size_t kKeptMessages = 16;

  QORIMshMesher() = default;
  virtual ~QORIMshMesher() = default;
  QORIMshMesher(const QORIMshMesher&) = delete;
  QORIMshMesher& operator=(const QORIMshMesher&) = delete;

  // Slot 1: a message for the host. The base records it (safe from any thread) and
  // returns 0.
  virtual std::int32_t MessageCallback(const QORMshMessage& message) const;
  // Slot 2: whether the host asks the running mesher to stop; the base never does (0).
  virtual std::int32_t InterruptCallback() const;
  // Slots 3 and 4: the host's callbacks and their user data. The base keeps them and
  // answers QOR_S_OK.
  virtual QORMshStatus SetInterruptCallback(QORMshInterruptCallback callback, void* userData);
  virtual QORMshStatus SetMessageCallback(QORMshMessageCallback callback, void* userData);
  // Slots 5 and 6: operations of the host's own meshers that library meshers do not
  // provide. The base answers QOR_E_FAIL.
  virtual QORMshStatus ReservedOperation1();
  virtual QORMshStatus ReservedOperation2();
  // Slot 7: replays a recorded session from a directory. The base cannot (QOR_E_FAIL).
  virtual QORMshStatus InitWithReplay(const char* directory);
  // Slots 8 to 10: the mesh of a part of an input mesh. The base has none (null).
  virtual QORIMshMesh* GetMesh(QORIMshMesh* mesh, QORMshTag tag, QORMshElement::Orientation orientation);
  virtual QORIMshMesh* GetMesh(QORIMshMesh* mesh);
  virtual QORIMshMesh* GetMesh(QORIMshMesh* mesh, QORMshTag tag);

  // What the base's MessageCallback has received: the total count and the last
  // kKeptMessages, oldest first.
  std::int64_t ReceivedMessageCount() const;
  std::vector<QORMshMessage> LastReceivedMessages() const;

 protected:
  QORMshInterruptCallback interruptCallback_ = nullptr;
  void* interruptUserData_ = nullptr;
  QORMshMessageCallback messageCallback_ = nullptr;
  void* messageUserData_ = nullptr;

 private:
  mutable std::mutex received_mutex_;
  mutable std::int64_t received_count_ = 0;
  mutable std::deque<QORMshMessage> received_;
};
