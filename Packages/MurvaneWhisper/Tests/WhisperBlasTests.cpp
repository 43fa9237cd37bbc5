// The matrix library the engine is linked with: the single-threaded build, loaded once, and safe to
// call from the engine's workers at the same time.
#include <gtest/gtest.h>

#include <cblas.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

int blasLoadedObject(dl_phdr_info *info, size_t, void *data)
{
    const std::string path = info->dlpi_name ? info->dlpi_name : "";
    const std::string file = path.substr(path.rfind('/') + 1);
    if (file.rfind("libopenblas", 0) == 0 || file.rfind("libblas.so", 0) == 0 || file.rfind("liblapack.so", 0) == 0)
        static_cast<std::vector<std::string> *>(data)->push_back(path);
    return 0;
}

} // namespace

// The threaded build starts a worker per processor when it is loaded, before main(), and they spin
// through the program's start-up; a second flavour beside the first would bring them back.
TEST(WhisperBlas, TheSingleThreadedBuildIsTheOnlyOneLoaded)
{
    EXPECT_EQ(openblas_get_parallel(), 0) << openblas_get_config();
    std::vector<std::string> loaded;
    dl_iterate_phdr(blasLoadedObject, &loaded);
    ASSERT_FALSE(loaded.empty());
    std::set<std::string> folders;
    for (const std::string &path : loaded) {
        EXPECT_EQ(path.find("openblas-pthread"), std::string::npos) << path;
        EXPECT_EQ(path.find("openblas-openmp"), std::string::npos) << path;
        folders.insert(path.substr(0, path.rfind('/')));
    }
    EXPECT_EQ(folders.size(), 1u);
}

// The engine's workers run products side by side; each must give exactly what it gives alone.
TEST(WhisperBlas, ConcurrentProductsMatchTheSameProductsRunAlone)
{
    const std::vector<int> sizes{7, 64, 129, 300};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<std::vector<float>> a(sizes.size()), b(sizes.size()), expected(sizes.size());
    for (size_t k = 0; k < sizes.size(); ++k) {
        const int n = sizes[k];
        a[k].resize(size_t(n) * n);
        b[k].resize(size_t(n) * n);
        expected[k].resize(size_t(n) * n);
        std::generate(a[k].begin(), a[k].end(), [&] { return value(random); });
        std::generate(b[k].begin(), b[k].end(), [&] { return value(random); });
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, n, n, 1.0f, a[k].data(), n, b[k].data(), n, 0.0f,
                    expected[k].data(), n);
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            std::vector<float> c(size_t(300) * 300);
            for (int i = 0; i < 100; ++i) {
                const size_t k = size_t(i + t) % sizes.size();
                const int n = sizes[k];
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, n, n, 1.0f, a[k].data(), n, b[k].data(), n,
                            0.0f, c.data(), n);
                if (std::memcmp(c.data(), expected[k].data(), expected[k].size() * sizeof(float)) != 0)
                    ++mismatches;
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(mismatches.load(), 0);
}
