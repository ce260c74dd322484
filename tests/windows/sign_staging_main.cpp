// Signs a staged update's manifest with the test-only release key and leaves the signed documents
// in the staging folder, as the client's preparation leaves them for the command-line updater:
//   kestrova_sign_staging <staging folder> <manifest> <private key (PEM)>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "core/paths.h"
#include "platform/program_arguments.h"
#include "update/release_signature.h"
#include "update/signed_staging.h"

namespace {

std::string read_whole(const std::string& path) {
    std::ifstream in(kestrova::core::path_from_utf8(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrova;
    const auto args = platform::program_arguments(argc, argv);
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: kestrova_sign_staging <staging> <manifest> <key>\n");
        return 2;
    }
    try {
        const update::Json manifest = update::Json::parse(read_whole(args[2]));
        const update::Json signature =
            update::sign_release_document(manifest, {read_whole(args[3])});
        update::write_signed_documents(
            core::path_from_utf8(args[1]),
            update::Json::array({update::Json{{"address", "https://updates.example/manifest.json"},
                                              {"document", manifest},
                                              {"signature", signature}}}));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
