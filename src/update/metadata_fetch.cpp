#include "update/metadata_fetch.h"

#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "update/update_error.h"

namespace kestrova::update {

FetchJson signed_fetch(FetchJson fetch, ReleaseKeys keys) {
    return [fetch = std::move(fetch), keys = std::move(keys)](const std::string& address) {
        Json document = fetch(address);
        if (keys.public_keys.empty()) {
            spdlog::warn(
                "update document {} taken without a signature check: this build has no "
                "release keys",
                address);
            return document;
        }
        Json signature;
        try {
            signature = fetch(signature_address(address));
        } catch (const std::exception& error) {
            spdlog::error("no signature for update document {}: {}", address, error.what());
            throw UpdatePreparationError("更新信息缺少发布签名，已拒绝：" + address);
        }
        check_release_signature(document, signature, keys, address);
        return document;
    };
}

FetchJson checked_fetch_json_with(std::chrono::seconds timeout) {
    return signed_fetch(fetch_json_with(timeout), built_in_release_keys());
}

}  // namespace kestrova::update
