// The file writer's chunk gatherer between a multiplexer and its sink: what
// reaches the sink in one piece (one write) for an AVI stream and for others.
#include "ChunkGather.h"

#include <dshow/GstRef.h>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velmo::dshow {
namespace {

using Pieces = std::vector<std::vector<std::size_t>>;  // buffer sizes of each hand-over

// The bytes are copied, so the buffer does not depend on the string's lifetime. The one reference
// returned here is later taken over by gst_app_src_push_buffer.
GstBuffer* Bytes(const std::string& bytes) {
    return gst_buffer_new_memdup(bytes.data(), bytes.size());
}

// Makes the eight bytes in front of a chunk's data. The id must have at least four characters,
// since exactly four are read.
std::string ChunkHeader(const char* id, std::uint32_t size) {
    std::string h(id, 4);
    // Lowest byte first, as RIFF sizes are stored: a size of 10 becomes 0A 00 00 00.
    for (int i = 0; i < 4; ++i)
        h += static_cast<char>(size >> (8 * i));
    return h;
}

// Pushes `writes` through the gatherer and returns what its sink received,
// hand-over by hand-over.
Pieces Through(const std::vector<std::string>& writes) {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // The bin takes over the three elements added below, so their plain pointers stay valid only
    // while the pipeline lives.
    GstRef<GstElement> pipeline = SinkGst(gst_pipeline_new(nullptr));
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    GstElement* gather = MakeChunkGather();
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    gst_bin_add_many(GST_BIN(pipeline.Get()), src, gather, sink, nullptr);
    EXPECT_TRUE(gst_element_link_many(src, gather, sink, nullptr));
    g_object_set(src, "format", GST_FORMAT_BYTES, nullptr);
    // With buffer-list on, a list arrives as one sample; without it the sink would split {8, 6, 4}
    // into three hand-overs. No clock is followed, and the end of stream does not wait for the
    // samples to be pulled.
    g_object_set(sink, "sync", FALSE, "buffer-list", TRUE, "wait-on-eos", FALSE, nullptr);
    gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING);
    for (const std::string& w : writes)
        gst_app_src_push_buffer(GST_APP_SRC(src), Bytes(w));
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    Pieces got;
    // Null comes once the stream has ended and the queue is empty, or after ten seconds without a
    // sample, so a stall ends the loop too.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        std::vector<std::size_t> sizes;
        // The list and its buffers belong to the sample, which is why the sizes are taken before
        // it is released.
        if (GstBufferList* list = gst_sample_get_buffer_list(sample)) {
            for (guint i = 0; i < gst_buffer_list_length(list); ++i)
                sizes.push_back(gst_buffer_get_size(gst_buffer_list_get(list, i)));
        } else if (GstBuffer* buffer = gst_sample_get_buffer(sample)) {
            sizes.push_back(gst_buffer_get_size(buffer));
        }
        got.push_back(sizes);
        gst_sample_unref(sample);
    }
    // Elements have to be back in the NULL state before the last reference goes.
    gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
    return got;
}

TEST(ChunkGather, EachAviChunkReachesTheSinkInOnePiece) {
    // 4 + 4 + 4 + 88 bytes make the {100} that opens each AVI expectation.
    const std::string headers = "RIFF" + std::string(4, '\0') + "AVI " + std::string(88, 'h');
    struct Case {
        const char* what;
        std::vector<std::string> writes;
        Pieces expected;
    };
    // In the first case the header announces 10 bytes, and the writes of 6 and 4 complete it, so
    // all three leave as {8, 6, 4}. The padding byte lies outside the announced 3 and goes alone.
    // The WAV start is 12 + 32 = 44 bytes.
    const Case cases[] = {
        {"header and data of a frame, the data in two writes",
         {headers, ChunkHeader("00dc", 10), std::string(6, 'v'), std::string(4, 'v')},
         {{100}, {8, 6, 4}}},
        {"an odd sound chunk and its padding byte written apart",
         {headers, ChunkHeader("01wb", 3), "abc", std::string(1, '\0'), ChunkHeader("00dc", 2),
          "vv"},
         {{100}, {8, 3}, {1}, {8, 2}}},
        {"the index at the end, a chunk like the others",
         {headers, ChunkHeader("00dc", 4), "vvvv", ChunkHeader("idx1", 16), std::string(16, 'i')},
         {{100}, {8, 4}, {8, 16}}},
        {"a chunk cut short by the end of stream is still written",
         {headers, ChunkHeader("00dc", 10), std::string(4, 'v')},
         {{100}, {8, 4}}},
        {"a new header before the announced length is complete starts a new chunk",
         {headers, ChunkHeader("00dc", 10), std::string(4, 'v'), ChunkHeader("01wb", 2), "ab"},
         {{100}, {8, 4}, {8, 2}}},
        {"a WAV stream passes write by write",
         {"RIFF" + std::string(4, '\0') + "WAVE" + std::string(32, 'f'), ChunkHeader("data", 8),
          "ssss", "ssss"},
         {{44}, {8}, {4}, {4}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Through(c.writes), c.expected) << c.what;
}

}  // namespace
}  // namespace velmo::dshow
