#pragma once
// A TCP listener whose connections become phone-link channels: each
// accepted socket is handed, as it is, to a new CompanionChannel keyed by
// the transport. The channel is not started; its owner sets the callbacks
// and starts it.

#include <functional>
#include <memory>

#include <QTcpServer>

#include "CompanionChannel.h"

class CompanionListener : public QTcpServer {
 public:
  explicit CompanionListener(std::shared_ptr<const CompanionTransport> transport, QObject* parent = nullptr)
      : QTcpServer(parent), transport_(std::move(transport)) {}

  std::function<void(std::shared_ptr<CompanionChannel>)> onChannel;

 protected:
  void incomingConnection(qintptr socket) override;

 private:
  std::shared_ptr<const CompanionTransport> transport_;
};
