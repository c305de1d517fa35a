#include "CompanionKeychain.h"

// GLib names a struct member `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <openssl/crypto.h>

#include <memory>

#include "CompanionFailure.h"
#include "TovikPairing/CodeBytes.h"

namespace {

// The item's label in keyring managers.
constexpr const char* itemLabel = "Tovik iPhone pairing";

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
void unrefItems(GList* items) { g_list_free_full(items, g_object_unref); }
void unrefValue(SecretValue* value) { secret_value_unref(value); }

template <typename T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;
using Attributes = std::unique_ptr<GHashTable, Freer<GHashTable, g_hash_table_unref>>;
using Items = std::unique_ptr<GList, Freer<GList, unrefItems>>;
using Value = std::unique_ptr<SecretValue, Freer<SecretValue, unrefValue>>;
using Error = std::unique_ptr<GError, Freer<GError, g_error_free>>;

// Match on the two attributes only, so tools that look the item up by them
// (secret-tool) find it whatever schema name it was stored under.
const SecretSchema* schema() {
  static const SecretSchema companionSchema = {
      CompanionKeychain::service,
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &companionSchema;
}

Attributes attributes() {
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(CompanionKeychain::service));
  g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(CompanionKeychain::account));
  return table;
}

[[noreturn]] void unavailable() { throw CompanionError(CompanionFailure::unavailable); }

void check(GError* raw) {
  Error error(raw);
  if (error) unavailable();
}

// The Secret Service on the session bus, with a session for moving secrets.
// A vanished session bus must not end the program, which is what GLib does
// by default with its shared connection.
GObjectPtr<SecretService> openService() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  check(error);
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  g_object_unref(bus);
  GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  check(error);
  if (!service) unavailable();
  return service;
}

Items search(SecretService* service, SecretSearchFlags flags) {
  GError* error = nullptr;
  Items items(secret_service_search_sync(service, schema(), attributes().get(), flags, nullptr, &error));
  check(error);
  return items;
}

SecretItem* item(GList* node) { return SECRET_ITEM(node->data); }

}  // namespace

std::optional<CompanionCredential> CompanionKeychain::load() {
  const auto service = openService();
  // Without SECRET_SEARCH_UNLOCK a locked item comes back without its
  // secret instead of asking the user to unlock.
  const auto items = search(service.get(), SECRET_SEARCH_LOAD_SECRETS);
  if (!items) return std::nullopt;
  if (secret_item_get_locked(item(items.get()))) unavailable();
  const Value value(secret_item_get_secret(item(items.get())));
  if (!value) unavailable();
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  const TovikPairing::SecretBytes json(std::span(reinterpret_cast<const std::uint8_t*>(data), length));
  return decodeStoredCredential({reinterpret_cast<const char*>(json.view().data()), json.view().size()});
}

void CompanionKeychain::save(const CompanionCredential& credential) {
  const std::string text = credential.toJSON().dump();
  const TovikPairing::SecretBytes json(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  OPENSSL_cleanse(const_cast<char*>(text.data()), text.size());
  const auto service = openService();
  GError* error = nullptr;
  // Resolving the alias never creates the collection, and a locked one is
  // refused here rather than unlocked with a prompt.
  GObjectPtr<SecretCollection> collection(
      secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
  check(error);
  if (!collection || secret_collection_get_locked(collection.get())) unavailable();
  const Value value(secret_value_new(reinterpret_cast<const gchar*>(json.view().data()), static_cast<gssize>(json.view().size()), "text/plain"));
  GObjectPtr<SecretItem> stored(secret_item_create_sync(collection.get(), schema(), attributes().get(), itemLabel, value.get(),
                                                        SECRET_ITEM_CREATE_REPLACE, nullptr, &error));
  check(error);
  if (!stored) unavailable();
}

void CompanionKeychain::remove() {
  const auto service = openService();
  const auto items = search(service.get(), SECRET_SEARCH_ALL);
  for (GList* node = items.get(); node; node = node->next)
    if (secret_item_get_locked(item(node))) unavailable();
  for (GList* node = items.get(); node; node = node->next) {
    GError* error = nullptr;
    if (!secret_item_delete_sync(item(node), nullptr, &error)) {
      check(error);
      unavailable();
    }
  }
}
