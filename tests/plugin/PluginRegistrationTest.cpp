// Loading the face-tint module: its exports, class table, interface objects, registration,
// script-class creation and call dispatch.
#include "tests/plugin/TestHost.h"

#include <gtest/gtest.h>

#include <new>

using namespace testhost;

namespace {

// The three IDs differ only in their first field. The module is expected to know the first two and
// to refuse kOtherClass.
constexpr MoaClassID kRegisterClass = {0x62F03A15, 0x918B, 0x11D5, {0x90, 0x28, 0x08, 0x00, 0x69, 0x0F, 0x87, 0x1D}};
constexpr MoaClassID kScriptClass = {0x62F03A14, 0x918B, 0x11D5, {0x90, 0x28, 0x08, 0x00, 0x69, 0x0F, 0x87, 0x1D}};
constexpr MoaClassID kOtherClass = {0x62F03A16, 0x918B, 0x11D5, {0x90, 0x28, 0x08, 0x00, 0x69, 0x0F, 0x87, 0x1D}};
constexpr int32_t kVersion = 0x1000040;
constexpr MoaError kOutOfMem = static_cast<MoaError>(0x80040002u);
constexpr MoaError kInUse = static_cast<MoaError>(0x80040003u);
constexpr MoaError kNoInterface = static_cast<MoaError>(0x80040004u);
constexpr MoaError kNoClass = static_cast<MoaError>(0x80040005u);

bool SameID(const MoaID& a, const MoaID& b) { return MoaEqualID(&a, &b); }

// GoogleTest builds a new fixture for each test, so reference counts, the call log and the
// allocator's counters start afresh. A failed assertion in SetUp skips the test body, which would
// otherwise call through entry points that were not found.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.module.Loaded()) << "cannot load " << TRN2_FACETINT_PATH; }
  Host host;
};

// getClassObject is expected to refuse even the script class, which getClassForm accepts. The
// internal names must not be found by dlsym, so exporting one of them by accident fails here.
TEST_F(Registration, ExportsOnlyTheHostEntryPoints) {
  EXPECT_EQ(host.module.getClassObject(&kScriptClass, &IID_IMoaMmXScript, nullptr), kNoClass);
  EXPECT_EQ(host.module.canUnloadNow(), 0);
  for (const char* internal : {"DllSecretGlue", "fillSkinColor", "DllgXtraInterfaceCount"})
    EXPECT_EQ(host.module.Symbol(internal), nullptr) << internal;
}

// The script class needs room for six pointers behind the common header, while the register class
// has the header alone. An unknown ID and a null ID must give the same error.
TEST_F(Registration, ClassFormGivesSizeAndProceduresOfTableClassesOnly) {
  struct Case {
    const MoaClassID* id;
    MoaError result;
    uint32_t size;
  } cases[] = {
      {&kRegisterClass, 0, static_cast<uint32_t>(sizeof(MoaClassHeader))},
      {&kScriptClass, 0, static_cast<uint32_t>(sizeof(MoaClassHeader) + 6 * sizeof(void*))},
      {&kOtherClass, kNoClass, 0},
      {nullptr, kNoClass, 0},
  };
  for (const Case& c : cases) {
    // The outputs are reset for each case, so a refused class must end with size 0 and both
    // procedures null, not with values left from the case before.
    uint32_t size = 0;
    MoaClassCreateProc create = nullptr;
    MoaClassDestroyProc destroy = nullptr;
    EXPECT_EQ(host.module.getClassForm(c.id, &size, &create, &destroy), c.result);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(create != nullptr, c.result == 0);
    EXPECT_EQ(destroy != nullptr, c.result == 0);
  }
  // On a 32-bit build the sizes are the host's 24 and 48 bytes.
  if (sizeof(void*) == 4) {
    EXPECT_EQ(cases[1].size, 48u);
  }
}

// Each class is listed twice, first with the factory interface at version 1 and then with its own
// interface at kVersion. The order is checked too, as entries are compared by position.
TEST_F(Registration, ClassInfoListsClassesAndInterfacesThenAZeroEntry) {
  MoaClassInterfaceInfo* list = nullptr;
  ASSERT_EQ(host.module.getClassInfo(&host.calloc, &list), 0);
  ASSERT_NE(list, nullptr);
  const MoaInterfaceID factory = {0x00000001, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  struct Expected {
    MoaClassID cls;
    int32_t classVersion;
    MoaInterfaceID iface;
    int32_t ifaceVersion;
  } expected[] = {{kRegisterClass, kVersion, factory, 1},
                  {kRegisterClass, kVersion, IID_IMoaRegister, kVersion},
                  {kScriptClass, kVersion, factory, 1},
                  {kScriptClass, kVersion, IID_IMoaMmXScript, kVersion}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SameID(list[i].classID, expected[i].cls));
    EXPECT_EQ(list[i].classVersion, expected[i].classVersion);
    EXPECT_TRUE(SameID(list[i].interfaceID, expected[i].iface));
    EXPECT_EQ(list[i].interfaceVersion, expected[i].ifaceVersion);
  }
  const MoaClassInterfaceInfo zero{};
  // Only the two IDs of the closing entry are compared, 16 bytes each; its version fields are left
  // unchecked.
  EXPECT_EQ(std::memcmp(&list[4].classID, &zero.classID, 16), 0);
  EXPECT_EQ(std::memcmp(&list[4].interfaceID, &zero.interfaceID, 16), 0);
  // The list came from the allocator passed in, so it has to go back through the same one.
  host.calloc.NRFree(list);

  host.calloc.failNext = 1;
  EXPECT_EQ(host.module.getClassInfo(&host.calloc, &list), kOutOfMem);
}

// Follows one interface object from creation to its last Release and checks three things at each
// step: the object's own count, the count on the instance's base, and whether the module may be
// unloaded.
TEST_F(Registration, InterfaceObjectsHoldTheInstanceAndBlockUnloading) {
  HostInstance inst(host.module, host.callback, host.calloc, kRegisterClass);
  ASSERT_EQ(inst.createResult, 0);
  void* p = reinterpret_cast<void*>(1);
  // A class and an interface that don't belong together are refused, although each of the first
  // two calls uses a known class and a known interface.
  EXPECT_EQ(host.module.getInterface(inst.memory, &kRegisterClass, &IID_IMoaMmXScript, &p), kNoInterface);
  EXPECT_EQ(host.module.getInterface(inst.memory, &kScriptClass, &IID_IMoaRegister, &p), kNoInterface);
  EXPECT_EQ(host.module.getInterface(inst.memory, &kOtherClass, &IID_IMoaRegister, &p), kNoInterface);
  EXPECT_EQ(host.module.getInterface(inst.memory, nullptr, &IID_IMoaMmXScript, &p), kNoInterface);

  ASSERT_EQ(host.module.getInterface(inst.memory, &kRegisterClass, &IID_IMoaRegister, &p), 0);
  auto* reg = static_cast<IMoaRegister*>(p);
  EXPECT_EQ(inst.base.refs, 3);  // two references for the object
  EXPECT_EQ(host.module.canUnloadNow(), kInUse);
  // The object starts with a count of 1, so this returns 2. Each AddRef also adds one to the
  // instance: 3 becomes 4, and Release takes it back.
  EXPECT_EQ(reg->AddRef(), 2u);
  EXPECT_EQ(inst.base.refs, 4);
  EXPECT_EQ(reg->Release(), 1u);
  EXPECT_EQ(inst.base.refs, 3);
  EXPECT_EQ(host.module.canUnloadNow(), kInUse);
  // The last Release drops both references the object took when it was made, so the instance goes
  // from 3 to 1 and the module may unload again.
  EXPECT_EQ(reg->Release(), 0u);
  EXPECT_EQ(inst.base.refs, 1);
  EXPECT_EQ(host.module.canUnloadNow(), 0);
  EXPECT_EQ(host.calloc.live, 1);  // the instance alone

  // A failed allocation gives no interface, and a new-handler gets one more try.
  host.calloc.failNext = 1;
  // p still holds the address of the released object, so the null check that follows shows that a
  // failed call clears the output.
  EXPECT_EQ(host.module.getInterface(inst.memory, &kRegisterClass, &IID_IMoaRegister, &p), kOutOfMem);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(host.module.canUnloadNow(), 0);
  // Static because a new-handler is a plain function pointer, so its lambda can't capture a local.
  // It is set to zero separately, as a static keeps its value if the test is repeated in one
  // process.
  static int handlerCalls = 0;
  handlerCalls = 0;
  std::new_handler old = std::set_new_handler([] { ++handlerCalls; });
  // Only one allocation fails, so the attempt after the handler has run succeeds and the handler
  // is called exactly once.
  host.calloc.failNext = 1;
  EXPECT_EQ(host.module.getInterface(inst.memory, &kRegisterClass, &IID_IMoaRegister, &p), 0);
  // The handler is global to the process. It is put back before the ASSERT below, which could
  // leave the test early.
  std::set_new_handler(old);
  EXPECT_EQ(handlerCalls, 1);
  ASSERT_NE(p, nullptr);
  static_cast<IMoaRegister*>(p)->Release();
  EXPECT_EQ(host.module.canUnloadNow(), 0);
}

// Registration runs on an object of the register class but must add the script class to the cache,
// with two entries in that class's dictionary.
TEST_F(Registration, RegisterPutsTheMethodTableAndShockwaveFlag) {
  HostInstance inst(host.module, host.callback, host.calloc, kRegisterClass);
  void* p = nullptr;
  ASSERT_EQ(host.module.getInterface(inst.memory, &kRegisterClass, &IID_IMoaRegister, &p), 0);
  auto* reg = static_cast<IMoaRegister*>(p);
  HostCache cache;
  HostDict extension;
  ASSERT_EQ(reg->Register(&cache, &extension), 0);
  ASSERT_EQ(cache.added.size(), 1u);
  EXPECT_TRUE(SameID(cache.added[0].first, kScriptClass));
  EXPECT_TRUE(SameID(cache.added[0].second, IID_IMoaMmXScript));
  const auto& entries = cache.entryDicts.at(0)->entries;

  const std::string table =
      "xtra Tonwell -- Using skin color to modify the FaceMapping texture\n"
      "new object me\n"
      "TonwellTxtModifier object me, any cast, any castMemberSrc, any castMemberDest, float r, float g, float b, "
      "float neckHeight, float FaceEdge \n"
      "  -- castMemberDest using skin color r, g, b modify castMemberSrc of cast --\n"
      "TonwellAlphaModifier\tobject me, any cast, any castMemberSrc, any castMemberDest, float r, float g, "
      "float b \n"
      "  -- castMemberSrc being modifed its alpha into castMemberDest of cast --\n"
      "TonwellBodyModifier\tobject me, any cast, any castMemberSrc, any castMemberDest, float r, float g, "
      "float b, float light\n"
      "  -- castMemberSrc being modifed its color with the given rgb and light correction ratio, "
      "bgcolor=rgb(255,255,255)--\n";
  // Guards the expected text itself: a lost tab or trailing space in the literal would show here,
  // before the module's table is compared byte by byte.
  ASSERT_EQ(table.size(), 716u);
  ASSERT_TRUE(entries.count("msgTable"));
  EXPECT_EQ(entries.at("msgTable").type, kMoaDictType_CString);
  // HostDict measures a C string given with size 0 and stores it without its terminator, so the
  // bytes compare directly with the std::string.
  EXPECT_EQ(std::string(entries.at("msgTable").bytes.begin(), entries.at("msgTable").bytes.end()), table);
  ASSERT_TRUE(entries.count("safeForShockwave"));
  EXPECT_EQ(entries.at("safeForShockwave").type, kMoaDictType_Bool);
  EXPECT_EQ(entries.at("safeForShockwave").bytes, std::vector<uint8_t>{1});

  // A refused registry entry is the result, and nothing is put.
  HostCache refusing;
  refusing.failWith = kErrFailed;
  EXPECT_EQ(reg->Register(&refusing, &extension), kErrFailed);
  EXPECT_TRUE(refusing.entryDicts.empty());
  reg->Release();
}

TEST_F(Registration, ScriptCreationNeedsAllFourHostInterfaces) {
  for (const char* missing : {"", "handle", "value", "utils", "player"}) {
    SCOPED_TRACE(missing);
    // The four names are the ones HostCallback::QueryInterface looks up in withheld before it
    // hands out an interface.
    host.callback.withheld = {missing};
    {
      // The instance lives in an inner block so that its destructor has run before the counts are
      // checked a second time.
      HostInstance inst(host.module, host.callback, host.calloc, kScriptClass);
      EXPECT_EQ(inst.createResult, *missing ? kNoInterface : 0);
      // The host's reference, and the script's for every interface it was given.
      const std::string m = missing;
      // Creation must go on asking after a refusal: with "handle" withheld, the other three are
      // still expected at 2.
      EXPECT_EQ(host.handle.refs, m == "handle" ? 1 : 2);
      EXPECT_EQ(host.values.refs, m == "value" ? 1 : 2);
      EXPECT_EQ(host.utils.refs, m == "utils" ? 1 : 2);
      EXPECT_EQ(host.player.refs, m == "player" ? 1 : 2);
    }
    // Destruction gives back what creation obtained.
    EXPECT_EQ(host.handle.refs, 1);
    EXPECT_EQ(host.values.refs, 1);
    EXPECT_EQ(host.utils.refs, 1);
    EXPECT_EQ(host.player.refs, 1);
  }
}

TEST_F(Registration, CallDispatchIgnoresOtherSelectorsAndAlwaysReleasesTheMovie) {
  HostCast& cast = host.movie.AddCast(1, "faces");
  cast.AddMember(1, "src", MakeDib(1, 1, {1, 2, 3, 4}));
  HostInstance inst(host.module, host.callback, host.calloc, kScriptClass);
  ASSERT_EQ(inst.createResult, 0);
  void* p = nullptr;
  ASSERT_EQ(host.module.getInterface(inst.memory, &kScriptClass, &IID_IMoaMmXScript, &p), 0);
  auto* script = static_cast<IMoaMmXScript*>(p);
  // Together with the five floats below this makes nine arguments, as many as TonwellTxtModifier
  // takes. The calls are thus ignored because of the selector, not because arguments are missing.
  std::vector<MoaMmValue> args = {host.values.Void(), host.values.Int(1), host.values.Int(1), host.values.Int(1)};
  for (int i = 0; i < 5; ++i) args.push_back(host.values.Float(10));

  // The method table holds new and three modifiers, so 0 is new and 4 lies just past the last
  // modifier. Both must return 0 without doing anything.
  for (int32_t selector : {0, 4, -1, 1000}) {
    MoaMmCallInfo call{selector, {}, static_cast<int32_t>(args.size()), args.data()};
    EXPECT_EQ(script->Call(&call), 0) << selector;
    EXPECT_EQ(host.movie.refs, 1);
  }
  // Casts and members log their calls, so an empty log shows that nothing was looked up or
  // changed.
  EXPECT_TRUE(host.log.calls.empty());
  EXPECT_EQ(cast.Member(1)->dib, MakeDib(1, 1, {1, 2, 3, 4}));

  // HostPlayer::GetActiveMovie hands out a counted movie even when it reports an error. A count of
  // 1 after the call therefore shows that the movie is released on the failure path as well.
  host.player.failWith = kErrFailed;
  MoaMmCallInfo call{1, {}, static_cast<int32_t>(args.size()), args.data()};
  EXPECT_EQ(script->Call(&call), kErrFailed);
  EXPECT_EQ(host.movie.refs, 1);
  EXPECT_TRUE(host.log.calls.empty());
  script->Release();
}

}  // namespace
