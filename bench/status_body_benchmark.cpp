// The cost of one status body as a cycle makes it: the report built from
// freshly gathered facts (1,500 event log channels, a 200-character host
// name, both beats agents) and encoded to the bytes that are sent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/api.h"
#include "api/json.h"
#include "beats/beats.h"

namespace {

constexpr int kChannels = 1500;
constexpr std::size_t kHostNameLength = 200;

// Names as a Windows machine lists them: mostly "Provider/Channel", a few
// with characters the encoder must escape.
std::vector<std::string> channelNames() {
    std::vector<std::string> names;
    names.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i) {
        std::string name = "Microsoft-Windows-Component" + std::to_string(i) + "/Operational";
        if (i % 100 == 0) name += " <Analytic & Debug>";
        names.push_back(std::move(name));
    }
    return names;
}

std::string hostName() {
    std::string name;
    while (name.size() < kHostNameLength) name += "host-" + std::to_string(name.size()) + ".";
    name.resize(kHostNameLength);
    return name;
}

void statusBody(benchmark::State& state) {
    const std::vector<std::string> channels = channelNames();
    const std::string host = hostName();
    std::size_t bodyBytes = 0;
    for (auto _ : state) {
        qo::api::PutStatusRequest status{.Hostname = host,
                                         .NodeID = "3f2b8c1e-6a4d-4f7e-9b0a-1c2d3e4f5a6b",
                                         .OsType = "windows",
                                         .OsVersion = "Microsoft Windows Server 2022 Datacenter",
                                         .Version = "1.0.29264",
                                         .Agents = {},
                                         .EventLogChannels = channels};
        for (const qo::beats::BeatsType& type : qo::beats::AllBeatsTypes) {
            status.Agents[type] = qo::api::PutStatusRequestAgent{
                .Version = type + " version 8.0.0 (amd64), libbeat 8.0.0 [3b2b25e built 2022-02-08 00:38:29 +0000 UTC]\r\n",
                .State = "running"};
        }
        qo::Result<std::string> body = qo::api::encodeJson(status);
        if (!body) {
            state.SkipWithError(body.error().message().c_str());
            return;
        }
        bodyBytes = body->size();
        benchmark::DoNotOptimize(body->data());
        benchmark::ClobberMemory();
    }
    state.counters["body_bytes"] = static_cast<double>(bodyBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bodyBytes));
}

BENCHMARK(statusBody)->Name("status_body_1500_channels")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
