/*
 * Converts link messages between their C++ variant and the JSON on the wire. Decoding goes from
 * bytes through the strict parser to companionMessage, which picks the case by its key and then
 * reads the body. Encoding visits the variant and builds the same shape. Shape errors found here
 * are thrown as the JSON library's own type_error, so a caller catches them together with the
 * library's missing-key errors.
 */
#include "CompanionMessage.h"

#include <array>

#include "CompanionPairing.h"
#include "StrictJSON.h"

namespace {

using nlohmann::json;

// Indexed by the enum's value, so the order must match CompanionPhase: needsReview is 2 and names
// the third entry. A phase added to the enum needs its name at the same position.
constexpr std::array<std::string_view, 6> phaseNames{"idle", "working", "needsReview", "ready", "interrupted", "disconnected"};
constexpr std::array<std::string_view, 3> caseKeys{"hello", "ping", "status"};

[[noreturn]] void refuse(int id, const std::string& why, const json& at) { throw json::type_error::create(id, why, &at); }

const json& object(const json& value) {
  if (!value.is_object()) refuse(302, "value is not an object", value);
  return value;
}

CompanionPhase phaseFromJSON(const json& value) {
  const auto name = value.get<std::string>();
  for (std::size_t i = 0; i < phaseNames.size(); ++i)
    if (phaseNames[i] == name) return static_cast<CompanionPhase>(i);
  refuse(302, "unknown phase", value);
}

json workerJSON(const CompanionWorker& worker) {
  return {{"id", worker.id}, {"role", worker.role}, {"phase", worker.phase}, {"color", worker.color}};
}

CompanionWorker workerFromJSON(const json& value) {
  object(value);
  return {value.at("id").get<std::string>(), value.at("role").get<std::string>(), value.at("phase").get<std::string>(),
          value.at("color").get<std::string>()};
}

}  // namespace

std::string_view companionPhaseName(CompanionPhase phase) { return phaseNames.at(static_cast<std::size_t>(phase)); }

json CompanionStatus::toJSON() const {
  json workerList = json::array();
  for (const auto& worker : workers) workerList.push_back(workerJSON(worker));
  json out = {{"generatedAt", generatedAt.sinceReferenceDate},
              {"phase", companionPhaseName(phase)},
              {"workers", std::move(workerList)},
              {"reviewCount", reviewCount}};
  if (project) out["project"] = *project;
  return out;
}

CompanionStatus CompanionStatus::fromJSON(const json& value) {
  object(value);
  CompanionStatus status;
  status.generatedAt = companionDate(value.at("generatedAt"));
  if (value.contains("project")) status.project = value.at("project").get<std::string>();
  status.phase = phaseFromJSON(value.at("phase"));
  const auto& workers = value.at("workers");
  if (!workers.is_array()) refuse(302, "workers is not an array", workers);
  for (const auto& worker : workers) status.workers.push_back(workerFromJSON(worker));
  const auto& reviewCount = value.at("reviewCount");
  // Checked first because get<int>() would also take 2.7 and cut it to 2.
  if (!reviewCount.is_number_integer()) refuse(302, "reviewCount is not an integer", reviewCount);
  status.reviewCount = reviewCount.get<int>();
  return status;
}

json companionMessageJSON(const CompanionMessage& message) {
  struct Encode {
    json operator()(const CompanionHello& hello) const { return {{"hello", {{"phoneID", hello.phoneID}}}}; }
    // An explicit empty object, since companionMessage refuses a body that is not an object.
    json operator()(const CompanionPing&) const { return {{"ping", json::object()}}; }
    json operator()(const CompanionStatus& status) const { return {{"status", {{"_0", status.toJSON()}}}}; }
  };
  return std::visit(Encode{}, message);
}

CompanionMessage companionMessage(const json& value) {
  object(value);
  std::string_view found;
  int count = 0;
  // Counts the known keys only: ping beside an unknown key gives 1 and is accepted, while hello
  // beside ping gives 2 and is refused, as is an object with neither.
  for (auto key : caseKeys)
    if (value.contains(key)) found = key, ++count;
  if (count != 1) refuse(302, "Invalid number of keys found, expected one.", value);
  const json& body = object(value.at(found));
  if (found == "hello") return CompanionHello{body.at("phoneID").get<std::string>()};
  if (found == "ping") return CompanionPing{};
  // A status sits one level deeper than the other bodies, under "_0", matching what
  // companionMessageJSON writes.
  return CompanionStatus::fromJSON(object(body.at("_0")));
}

CompanionMessage decodeCompanionMessage(std::span<const std::uint8_t> payload) {
  return companionMessage(StrictJSON::parse(payload));
}
