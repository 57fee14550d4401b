/*
 * Holds the signed-in account's state. The refresh token lives in the secret store, with a copy in
 * memory guarded by tokenLock; the installation id and the user handle live in the "halvik-auth"
 * properties file. The constructor first removes a legacy bearer token from the properties, then
 * moves an installation id from the secret store into the properties, then loads the refresh
 * token. The in-memory copy therefore starts from what the secret store holds.
 */
#include "community/HalvikAuthStore.h"

#include "platform/Folders.h"

namespace Service
{
namespace
{
constexpr const char* refreshTokenKey = "refresh_token";
constexpr const char* installationIdKey = "installation_id";
constexpr const char* userHandleKey = "user_handle";
constexpr const char* legacyBearerKey = "bearer_token";

std::string toStd(const juce::String& s)
{
    return s.toStdString();
}

juce::String fromStd(const std::string& s)
{
    return juce::String::fromUTF8(s.data(), (int) s.size());
}
} // namespace

HalvikAuthStore::HalvikAuthStore(std::unique_ptr<SecretStore> secrets)
    : secretStore(std::move(secrets)),
      properties(platform::openPropertiesFile("halvik-auth", 1000))
{
    if (properties->containsKey(legacyBearerKey))
    {
        properties->removeValue(legacyBearerKey);
        properties->saveIfNeeded();
    }

    migrateLegacyValues();

    if (secretStore != nullptr)
        if (auto token = secretStore->get(refreshTokenKey))
            refreshToken = fromStd(*token);
}

HalvikAuthStore::~HalvikAuthStore()
{
    properties->saveIfNeeded();
}

void HalvikAuthStore::migrateLegacyValues()
{
    if (secretStore == nullptr)
        return;

    if (! properties->containsKey(installationIdKey))
    {
        if (auto legacy = secretStore->get(installationIdKey); legacy && ! legacy->empty())
        {
            properties->setValue(installationIdKey, fromStd(*legacy));
            properties->saveIfNeeded();
        }
    }
    // The secret-store copy is removed on every construction, migrated or not, so the properties
    // file ends up the id's only home.
    secretStore->remove(installationIdKey);
}

void HalvikAuthStore::setRefreshToken(const juce::String& token)
{
    const std::lock_guard<std::mutex> guard(tokenLock);
    // With no secret store the in-memory token is left unchanged too, so getRefreshToken then
    // stays empty.
    if (secretStore == nullptr)
        return;
    refreshToken = token;
    if (token.isNotEmpty())
        secretStore->put(refreshTokenKey, toStd(token));
    else
        secretStore->remove(refreshTokenKey);
}

bool HalvikAuthStore::replaceRefreshToken(const juce::String& previous, const juce::String& next)
{
    const std::lock_guard<std::mutex> guard(tokenLock);
    // This is a compare-and-swap under the lock. An empty previous never matches, so nothing can
    // replace a token once a sign-out has cleared it.
    if (secretStore == nullptr || previous.isEmpty() || refreshToken != previous)
        return false;
    refreshToken = next;
    if (next.isNotEmpty())
        secretStore->put(refreshTokenKey, toStd(next));
    else
        secretStore->remove(refreshTokenKey);
    return true;
}

juce::String HalvikAuthStore::getRefreshToken() const
{
    const std::lock_guard<std::mutex> guard(tokenLock);
    return refreshToken;
}

bool HalvikAuthStore::hasRefreshToken() const
{
    const std::lock_guard<std::mutex> guard(tokenLock);
    return refreshToken.isNotEmpty();
}

void HalvikAuthStore::clearSession()
{
    {
        const std::lock_guard<std::mutex> guard(tokenLock);
        if (secretStore != nullptr)
            secretStore->remove(refreshTokenKey);
        refreshToken.clear();
    }
    properties->removeValue(userHandleKey);
    properties->saveIfNeeded();
}

juce::String HalvikAuthStore::getInstallationId()
{
    if (installationId)
        return *installationId;

    auto id = properties->getValue(installationIdKey);
    // An empty stored value yields a fresh dashed UUID, saved at once, so later calls and later
    // runs return the same id.
    if (id.isEmpty())
    {
        id = juce::Uuid().toDashedString();
        properties->setValue(installationIdKey, id);
        properties->saveIfNeeded();
    }
    installationId = id;
    return id;
}
} // namespace Service
