#include "host/mesh/mesher.h"

std::int32_t QORIMshMesher::MessageCallback(const QORMshMessage& message) const {
  const std::lock_guard<std::mutex> lock(received_mutex_);
  ++received_count_;
  received_.push_back(message);
  if (received_.size() > kKeptMessages) received_.pop_front();
  return 0;
}

std::int32_t QORIMshMesher::InterruptCallback() const { return 0; }

QORMshStatus QORIMshMesher::SetInterruptCallback(QORMshInterruptCallback callback, void* userData) {
  interruptCallback_ = callback;
  interruptUserData_ = userData;
  return QOR_S_OK;
}

QORMshStatus QORIMshMesher::SetMessageCallback(QORMshMessageCallback callback, void* userData) {
  messageCallback_ = callback;
  messageUserData_ = userData;
  return QOR_S_OK;
}

QORMshStatus QORIMshMesher::ReservedOperation1() { return QOR_E_FAIL; }

QORMshStatus QORIMshMesher::ReservedOperation2() { return QOR_E_FAIL; }

QORMshStatus QORIMshMesher::InitWithReplay(const char*) { return QOR_E_FAIL; }

QORIMshMesh* QORIMshMesher::GetMesh(QORIMshMesh*, QORMshTag, QORMshElement::Orientation) { return nullptr; }

QORIMshMesh* QORIMshMesher::GetMesh(QORIMshMesh*) { return nullptr; }

QORIMshMesh* QORIMshMesher::GetMesh(QORIMshMesh*, QORMshTag) { return nullptr; }

std::int64_t QORIMshMesher::ReceivedMessageCount() const {
  const std::lock_guard<std::mutex> lock(received_mutex_);
  return received_count_;
}

std::vector<QORMshMessage> QORIMshMesher::LastReceivedMessages() const {
  const std::lock_guard<std::mutex> lock(received_mutex_);
  return {received_.begin(), received_.end()};
}
