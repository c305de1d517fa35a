// A stand-in for the phone app on the real network (Avahi):
//   companion_phone_simulator invite <text> <phone-uuid>
//   companion_phone_simulator code <digits> <phone-uuid>
// prints "status <json>" for each status, "end <why>" when the link ends,
// and exits 0 after the link ended with at least one status, else 1. On
// standard error it says "connect <address>" before it connects.
#include <cstdio>
#include <iostream>

#include <QCoreApplication>

#include "CompanionPhoneSimulator.h"
#include "TovikPairing/AvahiDnsSd.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 4 || (args[1] != "invite" && args[1] != "code")) {
    std::cerr << "usage: companion_phone_simulator invite|code <text> <phone-uuid>\n";
    return 2;
  }
  TovikPairing::CodePairingServices services{TovikPairing::makeAvahiDnsSd(),
                                             std::make_shared<TovikPairing::SystemContinuousTime>()};
  CompanionPhoneSimulator phone(services, args[3].toStdString());
  phone.onStatus = [](const CompanionStatus& status) {
    std::cout << "status " << companionMessageJSON(status).dump() << std::endl;
  };
  phone.onConnect = [](const TovikPairing::DnsSdFound& service) {
    std::cerr << "connect " << service.address << std::endl;
  };
  phone.onEnd = [&](const std::string& why) {
    std::cout << "end " << why << std::endl;
    app.exit(phone.statuses().empty() ? 1 : 0);
  };
  if (args[1] == "invite") {
    if (!phone.invite(args[2].toStdString())) {
      std::cout << "end not an invitation" << std::endl;
      return 1;
    }
  } else {
    try {
      phone.code(args[2].toStdString());
    } catch (const std::exception&) {
      std::cout << "end not a code" << std::endl;
      return 1;
    }
  }
  return app.exec();
}
