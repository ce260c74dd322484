#include "taxsite/browser_tax_config.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace kestrova::taxsite {
namespace {

// The store's settings and caches in memory.
class MemoryTaxConfigStore : public TaxConfigStore {
  public:
    std::map<std::string, std::string> settings;
    std::vector<TaxConfigSubject> subjects;
    std::map<std::string, std::string> regions;
    int subject_reads = 0;
    int saves = 0;

    TaxConfig load_tax_config() override { return {settings["tax_province"], settings["tax_url"]}; }
    void save_tax_config(const std::string& province, const std::string& tax_url) override {
        ++saves;
        settings["tax_province"] = province;
        settings["tax_url"] = tax_url;
    }
    std::string get_setting(const std::string& key, const std::string& fallback) override {
        const auto found = settings.find(key);
        return found == settings.end() ? fallback : found->second;
    }
    std::vector<TaxConfigSubject> list_cached_subjects() override {
        ++subject_reads;
        return subjects;
    }
    std::string get_cached_tax_url(const std::string& province) override {
        const auto found = regions.find(province);
        return found == regions.end() ? "" : found->second;
    }
    void sync_tax_regions(const std::vector<TaxRegion>& list) override {
        for (const auto& region : list) regions[region.province] = region.tax_url;
    }
};

const std::string ANHUI_URL = "https://etax.anhui.chinatax.gov.cn/";

TEST(BrowserTaxConfig, FetchedRegionIsSavedAndThenReturnedWithoutLookingAgain) {
    MemoryTaxConfigStore store;
    store.subjects = {{"S1", "Anhui", true}};
    int fetches = 0;
    const FetchTaxRegions fetch = [&] {
        ++fetches;
        return std::vector<TaxRegion>{{"Anhui", ANHUI_URL}, {"Jiangsu", "https://etax.jiangsu/"}};
    };
    auto config = resolve_browser_tax_config(store, "", fetch);
    EXPECT_EQ(config.province, "Anhui");
    EXPECT_EQ(config.tax_url, ANHUI_URL);
    EXPECT_EQ(store.settings["tax_url"], ANHUI_URL);
    EXPECT_EQ(fetches, 1);

    store.subjects = {{"S2", "Jiangsu", true}};
    config = resolve_browser_tax_config(store, "S2", fetch);
    EXPECT_EQ(config.tax_url, ANHUI_URL);
    EXPECT_EQ(store.subject_reads, 1);
    EXPECT_EQ(fetches, 1);
}

TEST(BrowserTaxConfig, SubjectChoiceFollowsArgumentThenSettingThenDefaultThenOnlyOne) {
    struct Case {
        const char* name;
        std::vector<TaxConfigSubject> subjects;
        std::string argument;
        std::string default_setting;
        std::string saved_province;
        std::string expected_province;
    };
    const std::vector<Case> cases = {
        {"argument wins",
         {{"A", "Anhui", true}, {"B", "Beijing", false}},
         " B ",
         "A",
         "",
         "Beijing"},
        {"setting next", {{"A", "Anhui", true}, {"B", "Beijing", false}}, "", "B", "", "Beijing"},
        {"unknown id falls to default",
         {{"B", "Beijing", false}, {"A", "Anhui", true}},
         "Z",
         "",
         "",
         "Anhui"},
        {"only subject", {{"B", "Beijing", false}}, "", "", "", "Beijing"},
        {"two without default: saved province",
         {{"A", "Anhui", false}, {"B", "Beijing", false}},
         "",
         "",
         "Hebei",
         "Hebei"},
        {"subject without province: saved province", {{"A", "  ", true}}, "", "", "Hebei", "Hebei"},
        {"nothing at all", {}, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryTaxConfigStore store;
        store.subjects = c.subjects;
        store.settings["default_subject_id"] = c.default_setting;
        store.settings["tax_province"] = c.saved_province;
        const auto config = resolve_browser_tax_config(store, c.argument);
        EXPECT_EQ(config.province, c.expected_province);
        EXPECT_EQ(config.tax_url, "");
        EXPECT_EQ(store.saves, 0);
    }
}

TEST(BrowserTaxConfig, CachedRegionNeedsNoFetchAndAFailedFetchSavesNothing) {
    MemoryTaxConfigStore store;
    store.subjects = {{"A", "Anhui", true}};
    store.regions["Anhui"] = ANHUI_URL;
    const FetchTaxRegions failing = []() -> std::vector<TaxRegion> {
        throw std::runtime_error("网络连接失败");
    };
    EXPECT_EQ(resolve_browser_tax_config(store, "", failing).tax_url, ANHUI_URL);

    MemoryTaxConfigStore uncached;
    uncached.subjects = {{"A", "Anhui", true}};
    EXPECT_THROW(resolve_browser_tax_config(uncached, "", failing), std::runtime_error);
    EXPECT_EQ(uncached.saves, 0);

    // A region list without the province: nothing to save.
    const FetchTaxRegions other = [] {
        return std::vector<TaxRegion>{{"Jiangsu", "https://etax.jiangsu/"}};
    };
    const auto config = resolve_browser_tax_config(uncached, "", other);
    EXPECT_EQ(config.province, "Anhui");
    EXPECT_EQ(config.tax_url, "");
    EXPECT_EQ(uncached.saves, 0);
}

TEST(BrowserTaxConfig, AddressesThatAreNoWebAddressesCountAsMissing) {
    const std::string switch_text = "--renderer-cmd-prefix=/tmp/run-me";
    // A saved address of the settings: the province's address is taken instead.
    MemoryTaxConfigStore saved;
    saved.settings = {{"tax_province", "Anhui"}, {"tax_url", switch_text}};
    saved.subjects = {{"A", "Anhui", true}};
    saved.regions["Anhui"] = ANHUI_URL;
    EXPECT_EQ(resolve_browser_tax_config(saved).tax_url, ANHUI_URL);
    EXPECT_EQ(saved.settings["tax_url"], ANHUI_URL);

    // A cached address is fetched again; a refused fetched one leaves no address and saves nothing.
    MemoryTaxConfigStore cached;
    cached.subjects = {{"A", "Anhui", true}};
    cached.regions["Anhui"] = "file:///etc/passwd";
    int fetches = 0;
    const FetchTaxRegions refused = [&] {
        ++fetches;
        return std::vector<TaxRegion>{{"Anhui", switch_text}};
    };
    const auto config = resolve_browser_tax_config(cached, "", refused);
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(config.tax_url, "");
    EXPECT_EQ(cached.saves, 0);
}

}  // namespace
}  // namespace kestrova::taxsite
