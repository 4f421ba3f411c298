// GstRef against the reference counts GStreamer itself keeps: what each way
// in adds, what moving, sharing and releasing do, for a GstObject and a mini
// object.
#include <dshow/GstRef.h>

#include <gtest/gtest.h>

#include <utility>

namespace velmo::dshow::test {
namespace {

int Count(GstElement* e) {
    return static_cast<int>(GST_OBJECT_REFCOUNT_VALUE(e));
}
int Count(GstCaps* c) {
    return GST_MINI_OBJECT_REFCOUNT_VALUE(c);
}

class GstRefTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        // One reference of the test's own, no longer floating.
        element_ = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("identity", nullptr)));
        ASSERT_NE(element_, nullptr);
        caps_ = gst_caps_new_empty_simple("video/x-raw");
    }
    void TearDown() override {
        if (element_) {
            EXPECT_EQ(Count(element_), 1);
            gst_object_unref(element_);
        }
        if (caps_) {
            EXPECT_EQ(Count(caps_), 1);
            gst_caps_unref(caps_);
        }
    }
    GstElement* element_ = nullptr;
    GstCaps* caps_ = nullptr;
};

TEST_F(GstRefTest, EachWayInAddsWhatItSays) {
    struct Case {
        const char* name;
        GstRef<GstElement> (*make)(GstElement*);
        int added;  // references the GstRef adds on top of the one it holds
    };
    const Case cases[] = {
        {"adopt a full reference",
         [](GstElement* e) { return AdoptGst(GST_ELEMENT(gst_object_ref(e))); }, 1},
        {"ref a borrowed pointer", [](GstElement* e) { return RefGst(e); }, 1},
        {"sink a sunk object", [](GstElement* e) { return SinkGst(e); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            GstRef<GstElement> held = c.make(element_);
            EXPECT_EQ(held.Get(), element_);
            EXPECT_EQ(Count(element_), 1 + c.added);
        }
        EXPECT_EQ(Count(element_), 1);  // and gone again with the GstRef
    }
}

TEST_F(GstRefTest, SinkTakesOverTheFloatingReferenceOfANewObject) {
    GstElement* fresh = gst_element_factory_make("identity", nullptr);
    ASSERT_TRUE(g_object_is_floating(fresh));
    GstRef<GstElement> held = SinkGst(fresh);
    EXPECT_FALSE(g_object_is_floating(fresh));
    EXPECT_EQ(Count(fresh), 1);
    // A bin that takes the element adds its own; ours goes, the bin's stays.
    GstRef<GstElement> bin = SinkGst(gst_bin_new(nullptr));
    gst_bin_add(GST_BIN(bin.Get()), fresh);
    EXPECT_EQ(Count(fresh), 2);
    held.Reset();
    EXPECT_FALSE(held);
    EXPECT_EQ(Count(fresh), 1);
    EXPECT_EQ(GST_OBJECT_PARENT(fresh), GST_OBJECT(bin.Get()));
}

TEST_F(GstRefTest, MovingKeepsOneReferenceAndAssignmentDropsTheOldOne) {
    GstElement* other =
        GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("queue", nullptr)));
    GstRef<GstElement> a = RefGst(element_);
    GstRef<GstElement> b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.Get(), element_);
    EXPECT_EQ(Count(element_), 2);

    GstRef<GstElement> c = RefGst(other);
    EXPECT_EQ(Count(other), 2);
    c = std::move(b);  // c's reference to other goes, element_'s moves in
    EXPECT_EQ(Count(other), 1);
    EXPECT_EQ(c.Get(), element_);
    EXPECT_EQ(Count(element_), 2);

    c = nullptr;
    EXPECT_EQ(Count(element_), 1);
    gst_object_unref(other);
}

TEST_F(GstRefTest, ReleaseHandsTheReferenceOnAndShareAddsOne) {
    GstRef<GstElement> held = RefGst(element_);
    {
        GstRef<GstElement> second = held.Share();
        EXPECT_EQ(second.Get(), element_);
        EXPECT_EQ(Count(element_), 3);
    }
    EXPECT_EQ(Count(element_), 2);
    GstElement* handed = held.Release();
    EXPECT_FALSE(held);
    EXPECT_EQ(handed, element_);
    EXPECT_EQ(Count(element_), 2);  // the reference now belongs to whoever took it
    gst_object_unref(handed);
    EXPECT_FALSE(GstRef<GstElement>().Share());
}

TEST_F(GstRefTest, MiniObjectsAreCountedAsMiniObjects) {
    {
        GstRef<GstCaps> borrowed = RefGst(caps_);
        EXPECT_EQ(Count(caps_), 2);
        GstRef<GstCaps> adopted = AdoptGst(gst_caps_ref(caps_));
        EXPECT_EQ(Count(caps_), 3);
        GstRef<GstCaps> sunk = SinkGst(caps_);  // never floating: a plain reference
        EXPECT_EQ(Count(caps_), 4);
        GstRef<GstCaps> moved = std::move(adopted);
        EXPECT_EQ(Count(caps_), 4);
    }
    EXPECT_EQ(Count(caps_), 1);
}

}  // namespace
}  // namespace velmo::dshow::test
