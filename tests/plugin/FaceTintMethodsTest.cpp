// The three recolouring methods, called through the script interface on in-memory bitmap
// members, against the reference model and hand-worked pictures.
#include "tests/plugin/FaceTintReference.h"
#include "tests/plugin/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace testhost;
using facetintref::Picture;
using facetintref::Rgba;

namespace {

constexpr MoaClassID kScriptClass = {0x62F03A14, 0x918B, 0x11D5, {0x90, 0x28, 0x08, 0x00, 0x69, 0x0F, 0x87, 0x1D}};
// The numbers go to Call as the method selector. After the cast, source and destination, kSkin
// takes five floats (colour, neck height, face edge), kAlpha three (the key colour) and kBody four
// (colour and light).
constexpr int32_t kSkin = 1, kAlpha = 2, kBody = 3;

std::vector<uint8_t> DibOf(const Picture& p) { return MakeDib(p.width, p.height, facetintref::ToBottomUpBgra(p)); }

// Reads the pixels straight after the fixed header, so it suits only bottom-up blocks without a
// colour table. It checks no sizes; callers pass blocks they expect to be whole.
Picture PictureOf(const std::vector<uint8_t>& dib) {
  hostmem::BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  return facetintref::FromBottomUpBgra(h.biWidth, h.biHeight, dib.data() + sizeof h);
}

// The width comes from the first row, so there must be at least one row and all rows must be
// equally long. The top row comes first.
Picture FromRows(const std::vector<std::vector<Rgba>>& rows) {
  Picture p{static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), {}};
  for (const auto& row : rows) p.px.insert(p.px.end(), row.begin(), row.end());
  return p;
}

class FaceTintMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body.
    ASSERT_TRUE(host.module.Loaded()) << "cannot load " << TRN2_FACETINT_PATH;
    cast = &host.movie.AddCast(2, "Faces");
    inst = std::make_unique<HostInstance>(host.module, host.callback, host.calloc, kScriptClass);
    ASSERT_EQ(inst->createResult, 0);
    void* p = nullptr;
    ASSERT_EQ(host.module.getInterface(inst->memory, &kScriptClass, &IID_IMoaMmXScript, &p), 0);
    script = static_cast<IMoaMmXScript*>(p);
  }

  void TearDown() override {
    // The interface was obtained from the instance's memory, so it is released before the instance
    // is destroyed. It is still null when SetUp stopped at a failed creation, because TearDown
    // runs even then.
    if (script != nullptr) script->Release();
    inst.reset();
    // Nothing the calls took from the host is kept.
    EXPECT_EQ(host.movie.refs, 1);
    EXPECT_EQ(cast->refs, 1);
    EXPECT_TRUE(cast->AllMembersReleased());
  }

  // Argument 0 is a void value, so the cast, source and destination sit at 1 to 3 and the floats
  // start at 4. A complete kSkin call therefore has nine arguments.
  MoaError Run(int32_t selector, MoaMmValue castArg, MoaMmValue src, MoaMmValue dest, std::vector<double> floats) {
    std::vector<MoaMmValue> args = {host.values.Void(), castArg, src, dest};
    for (double f : floats) args.push_back(host.values.Float(f));
    // The call record only points into args, which lives until Run returns.
    MoaMmCallInfo call{selector, {}, static_cast<int32_t>(args.size()), args.data()};
    return script->Call(&call);
  }

  // Source member 1 to destination member 3, all by number.
  MoaError RunByNumber(int32_t selector, const std::vector<uint8_t>& dib, std::vector<double> floats) {
    cast->AddMember(1, "src", dib);
    return Run(selector, host.values.Int(2), host.values.Int(1), host.values.Int(3), std::move(floats));
  }

  // Declared before inst, so by the reverse order of destruction the host outlives the instance
  // that uses its module and callbacks.
  Host host;
  HostCast* cast = nullptr;
  std::unique_ptr<HostInstance> inst;
  // An owned reference, given back in TearDown.
  IMoaMmXScript* script = nullptr;
};

TEST_F(FaceTintMethods, MatchTheReferenceModel) {
  const Rgba white{255, 255, 255, 77}, teal{10, 20, 30, 5};
  // The floats include values that are easy to mishandle: colours outside 0 to 255 (300 and -2),
  // fractions, a face edge above 1, and a key red of 254.5 that no pixel byte can equal.
  struct Case {
    int32_t selector;
    Picture picture;
    std::vector<double> floats;
  } cases[] = {
      {kSkin, facetintref::RandomPicture(40, 30, 1), {200, 150, 120, 5, 0.1}},
      {kSkin, facetintref::RandomPicture(64, 48, 2), {230.7, 180.2, 160.9, 10.6, 0.25}},
      {kSkin, facetintref::RandomPicture(20, 20, 3), {255, 200, 180, 0, 0}},
      {kSkin, facetintref::RandomPicture(21, 3, 4), {90, 80, 70, 1, 0.5}},
      {kSkin, facetintref::RandomPicture(47, 40, 13), {140, 90, 60, 7.3, 0.2}},
      {kSkin, facetintref::RandomPicture(60, 41, 5), {300, -2, 128.9, 39.9, 0.05}},
      {kSkin, facetintref::RandomPicture(45, 33, 6), {12, 250, 99, 33, 1.5}},  // all neck
      {kAlpha, facetintref::ShapeOnBackground(17, 9, 7, white), {255, 255, 255}},
      {kAlpha, facetintref::ShapeOnBackground(33, 12, 8, teal), {10, 20, 30}},
      {kAlpha, facetintref::ShapeOnBackground(16, 6, 9, white), {254.5, 255, 255}},
      {kBody, facetintref::RandomPicture(25, 13, 10), {200, 100, 50, 1}},
      {kBody, facetintref::ShapeOnBackground(31, 17, 11, white), {90.5, 250, 12, 1.7}},
      {kBody, facetintref::ShapeOnBackground(8, 40, 12, white), {255, 255, 255, 0.3}},
  };
  int n = 0;
  for (Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n++));
    const std::vector<uint8_t> source = DibOf(c.picture);
    ASSERT_EQ(RunByNumber(c.selector, source, c.floats), 0);
    // Fatal, because the next checks dereference the member.
    ASSERT_NE(cast->Member(3), nullptr);
    EXPECT_EQ(cast->Member(3)->type, "BITMAP");
    EXPECT_EQ(cast->Member(1)->dib, source);  // the source member is not written

    Picture expected = c.picture;
    // The reference model gets the arguments narrowed to float. Each branch below asks only for
    // indices its own method has, so f never reads past the end of floats.
    const auto f = [&](int i) { return static_cast<float>(c.floats[i]); };
    if (c.selector == kSkin) facetintref::SkinColor(expected, f(0), f(1), f(2), f(3), f(4));
    if (c.selector == kAlpha) facetintref::Alpha(expected, f(0), f(1), f(2));
    if (c.selector == kBody) facetintref::BodyColor(expected, f(0), f(1), f(2), f(3));
    const Picture got = PictureOf(cast->Member(3)->dib);
    // The loop indexes both pictures with one counter, so their sizes must agree first.
    ASSERT_EQ(got.px.size(), expected.px.size());
    int mismatches = 0;
    // Stops after five mismatches so that one wrong picture does not flood the log. The index
    // gives column and row: in a picture 40 wide, 85 is column 5, row 2.
    for (size_t i = 0; i < got.px.size() && mismatches < 5; ++i)
      if (!(got.px[i] == expected.px[i])) {
        ++mismatches;
        ADD_FAILURE() << "pixel " << i % got.width << "," << i / got.width;
      }
    // Comparing with the reference alone would also pass if both sides had left the picture alone,
    // which is what happens to input that cannot be painted.
    EXPECT_FALSE(got == c.picture) << "the picture was not changed at all";
    if (c.selector == kSkin) {
      // The upper part of the face is never touched.
      const int32_t halfV = (c.picture.height - static_cast<int32_t>(c.floats[3])) / 2;
      // The neck height is cut to a whole number before halving: 30 rows with neck 5 give 12, so
      // rows 0 to 11 must stay; 41 rows with neck 39.9 give (41 - 39) / 2 = 1, so only row 0.
      for (int32_t y = 0; y < halfV; ++y)
        for (int32_t x = 0; x < c.picture.width; ++x) ASSERT_EQ(got.at(x, y), c.picture.at(x, y));
    }
  }
}

TEST_F(FaceTintMethods, AlphaMarksMarginsEdgesAndInside) {
  // The starting alpha of 9 appears in neither expected table, so a pixel whose alpha was not
  // written shows up.
  const Rgba W{255, 255, 255, 9}, D{20, 30, 40, 9};
  const Picture picture = FromRows({{W, W, D, W, D, W}, {W, W, W, W, W, W}, {D, W, W, W, W, W}});
  // Worked row by row with white as the key. In the first row the shape runs from column 2 to 4:
  // both ends get 128, the white pixel enclosed at column 3 gets 255, and the white margins get 0.
  // A row of only white is all 0; a shape one pixel wide is just an edge, 128.
  const std::vector<std::vector<uint8_t>> whiteAlpha = {{0, 0, 128, 255, 128, 0}, {0, 0, 0, 0, 0, 0},
                                                        {128, 0, 0, 0, 0, 0}};
  // With a key red of 254.5 no pixel matches, white included, so every row is shape from its first
  // to its last column.
  const std::vector<uint8_t> fractionalAlpha = {128, 255, 255, 255, 255, 128};
  for (double red : {255.0, 254.5}) {
    SCOPED_TRACE(red);
    ASSERT_EQ(RunByNumber(kAlpha, DibOf(picture), {red, 255, 255}), 0);
    const Picture got = PictureOf(cast->Member(3)->dib);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(got.at(x, y).a, red == 255 ? whiteAlpha[y][x] : fractionalAlpha[x]) << x << "," << y;
        EXPECT_EQ(got.at(x, y).r, picture.at(x, y).r);
      }
  }
}

TEST_F(FaceTintMethods, BodyColourScalesGreyLevelsAndKeepsWhite) {
  // The grey levels are 30, 60 and, as the mean of 60, 90 and 120, 90. White takes no part in the
  // range, so 30 maps to 0, 60 to a half and 90 to 1.
  const Rgba dark{30, 30, 30, 1}, mid{60, 60, 60, 2}, light{60, 90, 120, 3}, white{255, 255, 255, 4};
  struct Case {
    Picture picture;
    double light;
    Picture expected;
  } cases[] = {
      {FromRows({{dark, mid, light, white}}), 1,
       FromRows({{{0, 0, 0, 1}, {100, 50, 25, 2}, {200, 100, 50, 3}, white}})},
      {FromRows({{dark, mid, light, white}}), 2,
       FromRows({{{0, 0, 0, 1}, {200, 100, 50, 2}, {255, 200, 100, 3}, white}})},
      // One grey level for every non-white pixel: all of them black.
      {FromRows({{mid, {50, 60, 70, 5}}, {white, mid}}), 1,
       FromRows({{{0, 0, 0, 2}, {0, 0, 0, 5}}, {white, {0, 0, 0, 2}}})},
      {FromRows({{white, white}, {white, white}}), 1, FromRows({{white, white}, {white, white}})},
  };
  for (Case& c : cases) {
    // The colour 200, 100, 50 is scaled by level times light. At light 2, the level 1 pixel would
    // get red 400, which is capped at 255, while green and blue become 200 and 100. Alpha passes
    // through unchanged.
    ASSERT_EQ(RunByNumber(kBody, DibOf(c.picture), {200, 100, 50, c.light}), 0);
    EXPECT_EQ(PictureOf(cast->Member(3)->dib), c.expected);
  }
}

TEST_F(FaceTintMethods, DestinationByNameByNumberOrTheSourceItself) {
  const Picture picture = facetintref::RandomPicture(20, 10, 21);
  Picture changed = picture;
  facetintref::BodyColor(changed, 1, 2, 3, 1);

  // By name: a bitmap member at the name's number, the picture, and the name again.
  cast->AddMember(7, "dest", DibOf(facetintref::RandomPicture(3, 3, 22)));
  cast->AddMember(1, "src", DibOf(picture));
  ASSERT_EQ(Run(kBody, host.values.Int(2), host.values.Text("src"), host.values.Text("dest"), {1, 2, 3, 1}), 0);
  EXPECT_EQ(PictureOf(cast->Member(7)->dib), changed);
  EXPECT_EQ(cast->Member(7)->type, "BITMAP");
  EXPECT_EQ(cast->Member(7)->name, "dest");
  // The member is made anew at number 7, which drops its old name; that is why the name has to be
  // set again.
  EXPECT_TRUE(host.log.Contains("CreateCastMem 7 BITMAP"));
  EXPECT_TRUE(host.log.Contains("SetPropA name=dest"));

  // By number: no name is set.
  host.log.calls.clear();
  // The log was cleared just before, so the SetPropA check below sees this call alone.
  ASSERT_EQ(Run(kBody, host.values.Int(2), host.values.Int(1), host.values.Int(7), {1, 2, 3, 1}), 0);
  EXPECT_EQ(PictureOf(cast->Member(7)->dib), changed);
  EXPECT_EQ(cast->Member(7)->name, "");
  EXPECT_FALSE(host.log.Contains("SetPropA"));

  // The source itself: a new bitmap member at its number holds the changed picture.
  ASSERT_EQ(Run(kBody, host.values.Text("faces"), host.values.Int(1), host.values.Int(1), {1, 2, 3, 1}), 0);
  // Creating the new member replaces the source, so this holds only if the source's pixels were
  // taken before the creation.
  EXPECT_EQ(PictureOf(cast->Member(1)->dib), changed);
  // The cast was added as "Faces", so finding it by "faces" also shows that case does not matter
  // in the lookup.
  EXPECT_TRUE(host.log.Contains("GetCastIndexFromName faces"));
}

TEST_F(FaceTintMethods, NamesAreCutToThirtyOneCharacters) {
  const std::string longName = "abcdefghijklmnopqrstuvwxyz01234";  // 31 characters
  cast->name = longName;
  cast->AddMember(4, longName, DibOf(facetintref::RandomPicture(20, 4, 23)));
  // Forty characters, of which the first 31 are the name that exists. It serves as both cast name
  // and source name.
  const MoaMmValue name = host.values.Text(longName + "-and-more");
  ASSERT_EQ(Run(kAlpha, name, name, host.values.Int(5), {0, 0, 0}), 0);
  // Compares whole log entries: an uncut name also starts with longName and would pass a search
  // for part of an entry.
  const auto logged = [&](const std::string& call) {
    return std::find(host.log.calls.begin(), host.log.calls.end(), call) != host.log.calls.end();
  };
  EXPECT_TRUE(logged("GetCastIndexFromName " + longName));
  EXPECT_TRUE(logged("GetMemberIndexFromName " + longName));
  EXPECT_NE(cast->Member(5), nullptr);
}

TEST_F(FaceTintMethods, FailedLookupsAndConversionsWriteNothing) {
  // The calls are stored as functions because each must run after the loop has added member 1 and
  // cleared the log.
  struct Case {
    const char* what;
    std::function<MoaError()> call;
    MoaError expected;
  } cases[] = {
      {"destination name not in the cast",
       [&] { return Run(kSkin, host.values.Int(2), host.values.Int(1), host.values.Text("nobody"),
                        {1, 2, 3, 0, 0}); },
       kErrNotFound},
      {"destination neither number nor text",
       [&] { return Run(kSkin, host.values.Int(2), host.values.Int(1), host.values.Void(), {1, 2, 3, 0, 0}); },
       kErrWrongType},
      {"cast name unknown",
       [&] { return Run(kAlpha, host.values.Text("props"), host.values.Int(1), host.values.Int(3), {1, 2, 3}); },
       kErrNotFound},
      {"cast number unknown",
       [&] { return Run(kAlpha, host.values.Int(9), host.values.Int(1), host.values.Int(3), {1, 2, 3}); },
       kErrNotFound},
      {"source number unknown",
       [&] { return Run(kAlpha, host.values.Int(2), host.values.Int(8), host.values.Int(3), {1, 2, 3}); },
       kErrNotFound},
      {"source media unavailable",
       [&] {
         // Set inside the call, since the loop adds member 1 only just before.
         cast->Member(1)->failGetMedia = true;
         return Run(kBody, host.values.Int(2), host.values.Int(1), host.values.Int(3), {1, 2, 3, 1});
       },
       kErrFailed},
      {"colour given as text",
       [&] {
         // Built by hand because Run turns every value into a float. The count of eight is right
         // for kBody, so the text at index 5, the second colour value, is the only thing wrong.
         std::vector<MoaMmValue> args = {host.values.Void(), host.values.Int(2), host.values.Int(1),
                                         host.values.Int(3), host.values.Float(1), host.values.Text("red"),
                                         host.values.Float(1), host.values.Float(1)};
         MoaMmCallInfo call{kBody, {}, static_cast<int32_t>(args.size()), args.data()};
         return script->Call(&call);
       },
       kErrWrongType},
      {"too few arguments",
       [&] { return Run(kSkin, host.values.Int(2), host.values.Int(1), host.values.Int(3), {1, 2, 3, 0}); },
       kMoaMmErr_ArgCount},
  };
  const std::vector<uint8_t> source = DibOf(facetintref::RandomPicture(20, 6, 24));
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    cast->AddMember(1, "src", source);
    host.log.calls.clear();
    EXPECT_EQ(c.call(), c.expected);
    // No case may create member 3, so this stays true through the whole loop.
    EXPECT_EQ(cast->Member(3), nullptr);
    EXPECT_EQ(cast->Member(1)->dib, source);
    EXPECT_FALSE(host.log.Contains("CreateCastMem"));
    EXPECT_FALSE(host.log.Contains("SetMedia"));
  }
}

// A destination the host did not write is a failure, never a success.
TEST_F(FaceTintMethods, DestinationWritesThatFailAreReported) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool byName;
    MoaError expected;
  } cases[] = {
      {"member not created", [&] { cast->createFailsWith = kErrWrongType; }, false, kErrWrongType},
      {"created member not there", [&] { cast->createMakesNothing = true; }, false, kErrNotFound},
      {"picture refused", [&] { cast->newMembersFailSetMedia = true; }, false, kErrFailed},
      {"name refused", [&] { cast->newMembersFailSetProp = true; }, true, kErrFailed},
  };
  const std::vector<uint8_t> source = DibOf(facetintref::RandomPicture(20, 6, 27));
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The switches live on the cast that all cases share, so each case starts with them off and
    // turns on just its own.
    cast->createFailsWith.reset();
    cast->createMakesNothing = cast->newMembersFailSetMedia = cast->newMembersFailSetProp = false;
    cast->AddMember(1, "src", source);
    // Gives the name "dest" the number 3, so that both ways of naming the destination lead to the
    // same member.
    cast->AddMember(3, "dest", {});
    c.arrange();
    // Only a destination given by name gets its name set, so a refused name can fail only on that
    // path.
    const MoaMmValue dest = c.byName ? host.values.Text("dest") : host.values.Int(3);
    EXPECT_EQ(Run(kBody, host.values.Int(2), host.values.Int(1), dest, {1, 2, 3, 1}), c.expected);
  }
}

TEST_F(FaceTintMethods, PicturesTheRoutinesCannotReadAreLeftAsTheyAre) {
  const Picture picture = facetintref::RandomPicture(24, 12, 25);
  const std::vector<uint8_t> good = DibOf(picture);
  // Changes a header field in a copy of the good block and leaves the pixel bytes alone, so the
  // header is the only cause of the outcome.
  auto withHeader = [&](auto change) {
    std::vector<uint8_t> dib = good;
    hostmem::BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    change(h);
    std::memcpy(dib.data(), &h, sizeof h);
    return dib;
  };
  std::vector<uint8_t> truncated = good;
  truncated.resize(truncated.size() - 1);
  // The height 0x40000000 times 96 bytes a row is a multiple of 2^32: a size worked out in 32 bits
  // would wrap to 0 and seem to fit the block.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> pictures = {
      {"top-down", withHeader([](auto& h) { h.biHeight = -h.biHeight; })},
      {"24-bit", withHeader([](auto& h) { h.biBitCount = 24; })},
      {"larger header", withHeader([](auto& h) { h.biSize = 108; })},
      {"colour table", withHeader([](auto& h) { h.biClrUsed = 4; })},
      {"block shorter than its rows", truncated},
      {"height beyond the block", withHeader([](auto& h) { h.biHeight = 0x40000000; })},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
  };
  for (const auto& [what, dib] : pictures)
    for (int32_t selector : {kSkin, kAlpha, kBody}) {
      SCOPED_TRACE(std::string(what) + " / method " + std::to_string(selector));
      // Each method gets its full number of floats; otherwise the call would end with the argument
      // count error before reaching the picture.
      const std::vector<double> floats =
          selector == kSkin ? std::vector<double>{1, 2, 3, 2, 0.1}
                            : selector == kAlpha ? std::vector<double>{1, 2, 3} : std::vector<double>{1, 2, 3, 1};
      // An unreadable picture is no error: the call succeeds and the destination receives the
      // source block byte for byte.
      ASSERT_EQ(RunByNumber(selector, dib, floats), 0);
      ASSERT_NE(cast->Member(3), nullptr);
      EXPECT_EQ(cast->Member(3)->dib, dib);
    }

  // Face geometry the skin painting cannot follow: too narrow for a feather, one face row
  // above the neck, a neck outside the picture.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A width of 20 is painted in the reference test, 19 is not. Of 12 rows, neck 11 leaves one face
  // row, 12 none, and 13 exceeds the picture. NaN and 1e12 have no int32_t value, so they must be
  // turned down before any conversion.
  struct Geometry {
    int32_t width, height;
    double neckHeight, faceEdge;
  } geometries[] = {{19, 12, 2, 0.1}, {19, 12, 12, 0.1}, {24, 12, 11, 0.1}, {24, 12, 13, 0.1},
                    {24, 12, -1.5, 0.1}, {24, 12, nan, 0.1}, {24, 12, 1e12, 0.1}};
  for (const Geometry& g : geometries) {
    SCOPED_TRACE(std::to_string(g.width) + " wide, neck " + std::to_string(g.neckHeight));
    const std::vector<uint8_t> dib = DibOf(facetintref::RandomPicture(g.width, g.height, 26));
    ASSERT_EQ(RunByNumber(kSkin, dib, {200, 150, 120, g.neckHeight, g.faceEdge}), 0);
    EXPECT_EQ(cast->Member(3)->dib, dib);
  }
}

}  // namespace
