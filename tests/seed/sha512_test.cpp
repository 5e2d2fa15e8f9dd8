// The hasher: known answers through every path, then its own bookkeeping.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "seed/sha512/sha512_transforms.h"
#include "tests/support/digests.h"

namespace {

// Checks the SHA-512 hasher from outside and inside: published and precomputed digests are run
// through every transform available here, in many different cuts of the message, and the
// transforms are compared with each other. Later tests look at what the digest alone cannot show,
// namely the padding calls, the virtual table's layout, the byte order of the state and the bit
// counter. They reach protected fields through HasherProbe and watch finish through a subclass
// that records its updates. In a table row, the expected bit count includes padding, since finish
// sends that through update too.
struct KnownAnswer {
  const char* name;
  Bytes message;
  const char* digest;
  std::uint64_t bits_after_finish;  // 1024 x the blocks transformed
};

// Stops at the terminating zero, which is not part of the message.
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Bytes (31 i + 7) mod 256: lengths on both sides of each padding boundary.
Bytes message_of_length(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(i * 31 + 7);
  return out;
}

// Padding adds one 0x80 byte and a 16-byte length, so 111 bytes just fit one block (111 + 1 + 16 =
// 128, 1024 bits) and 112 need a second (2048 bits). The same edge returns one block later,
// between 239 and 240. The table is built on the first call and shared after that.
const std::vector<KnownAnswer>& known_answers() {
  static const std::vector<KnownAnswer> table = {
      {"fips_one_block", text("abc"),
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
       1024},
      {"fips_two_blocks",
       text("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmn"
            "hijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
       "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909",
       2048},
      {"len0", message_of_length(0),
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
       "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e",
       1024},
      {"len111", message_of_length(111),
       "da780d8338a8a920ceb6892cb4ecbb0cc0c66956269aadd5dd0f48790a00857b"
       "d975890f3b2955a317738cc7a770820c29f922ffbc22020f1909d594cc987d1b",
       1024},
      {"len112", message_of_length(112),
       "053182f7fa4e59f8636e415a77ed4fdc650f0a43834c9d35adf899599c3ab9c4"
       "153f02ff50bd01888060cd36a6fa12d9db242fc35164c80135613514186d5843",
       2048},
      {"len127", message_of_length(127),
       "a7a75593826fd37d4e60f6101eabb9f8ab1cf4d5319ebc805266d5da8deb5097"
       "de1a235fc5d9d3d73c50ac100ffc75089fb454674ab61232091bd19cbdc67396",
       2048},
      {"len128", message_of_length(128),
       "df007a08f3aaae47e0c92ef840ecd43645ae6098c819f2a4a66174ef1cd49e5c"
       "6dfccf0616895e570b7564af641de5863dff9f89c752913d30cf0ecf678e1635",
       2048},
      {"len239", message_of_length(239),
       "38980139aa28f1ccec548e21fd73d927488c4aa749a4b304fe0c5f7797fb80a0"
       "3bc0557584ef42f47e0d3ff4eee0011084ac8421cf08dd2cea6a132bcd075c90",
       2048},
      {"len240", message_of_length(240),
       "eb5690f4b1753298de6626f031576ca2b93cec042d597a7a1f9e47534af610f4"
       "09acb608d88fdaeade8b36fd09a6cd81f2ff8ec10962e79cd791eebc26d569f5",
       3072},
  };
  return table;
}

// The transforms this build and processor run, from the hasher's list.
std::vector<Sha512TransformEntry> transforms() {
  std::vector<Sha512TransformEntry> out;
  // Skips transforms that the processor cannot run; calling one of those could stop the test
  // program with an illegal instruction.
  for (Sha512TransformEntry const& entry : sha512_transforms)
    if (entry.available()) out.push_back(entry);
  return out;
}

// Feeds `message` as pieces of the given lengths (zeros included) and finishes.
std::string digest_in_pieces(Sha512Hasher& hasher, const Bytes& message,
                             const std::vector<std::size_t>& pieces) {
  // Lets one hasher serve many messages in a row, whatever the last one left in it.
  hasher.reset();
  std::size_t at = 0;
  for (std::size_t n : pieces) {
    hasher.update(message.data() + at, static_cast<std::uint32_t>(n));
    at += n;
  }
  // Sends whatever the pieces left over, possibly nothing. The pieces must not add up to more than
  // the message, or this unsigned subtraction wraps to a huge length.
  hasher.update(message.data() + at, static_cast<std::uint32_t>(message.size() - at));
  hasher.finish();
  return hasher.hex_digest();
}

TEST(Sha512KnownAnswers, OneCallByteByByteAndEverySplitThroughEachTransform) {
  for (auto const& transform : transforms()) {
    HasherProbe hasher(transform.choice);
    ASSERT_EQ(hasher.use_mmx, transform.choice == Sha512Hasher::Transform::mmx ? 1 : 0);
    for (auto const& c : known_answers()) {
      SCOPED_TRACE(std::string(c.name) + " via " + transform.name);
      EXPECT_EQ(digest_in_pieces(hasher, c.message, {}), c.digest) << "one call";
      // For "abc" that is 3 + 1 + 108 + 16 = 128 bytes, or 1024 bits.
      EXPECT_EQ(hasher.bit_count[0], c.bits_after_finish);
      EXPECT_EQ(hasher.bit_count[1], 0u);
      // Padding ends exactly on a block boundary, so no bytes may be left waiting.
      EXPECT_EQ(hasher.block_fill, 0u);

      std::vector<std::size_t> const bytes(c.message.size(), 1);
      EXPECT_EQ(digest_in_pieces(hasher, c.message, bytes), c.digest) << "byte by byte";

      // Both ends are included, so one of the two parts can be empty; the zeros around the split
      // add empty updates at the start and in mid-message.
      for (std::size_t split = 0; split <= c.message.size(); ++split) {
        EXPECT_EQ(digest_in_pieces(hasher, c.message, {0, split, 0}), c.digest)
            << "split at " << split;
      }
    }
  }
}

TEST(Sha512KnownAnswers, MillionAsInUnevenPieces) {
  Bytes const message(1000000, 'a');
  std::vector<std::size_t> pieces;
  // Piece lengths run 1, 4, 13, 40, 121, 364, 93 and so on, never above 1000, so block boundaries
  // fall at changing places within a piece. The step subtracts n before replacing it. The loop
  // ends while at least one byte is left, and digest_in_pieces sends that rest.
  for (std::size_t left = message.size(), n = 1; left > n; left -= n, n = n * 3 % 1000 + 1) {
    pieces.push_back(n);
  }
  for (auto const& transform : transforms()) {
    SCOPED_TRACE(transform.name);
    Sha512Hasher hasher(transform.choice);
    EXPECT_EQ(digest_in_pieces(hasher, message, pieces),
              "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
              "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
  }
}

TEST(Sha512Transforms, AgreeOnChainingWordsForEveryLength) {
  std::vector<Sha512TransformEntry> const all = transforms();
  // Also guards all[0] below against an empty list.
  if (all.size() < 2) GTEST_SKIP() << "one transform in this build";
  Bytes message(1024);
  for (std::size_t i = 0; i < message.size(); ++i)
    message[i] = static_cast<unsigned char>(i * i + 101 * i);
  HasherProbe first(all[0].choice);
  for (auto const& other : all) {
    SCOPED_TRACE(std::string(other.name) + " against " + all[0].name);
    HasherProbe hasher(other.choice);
    // Steps of 7 share no factor with the block size of 128, so the 147 lengths from 0 to 1022
    // meet every possible fill of the last block.
    for (std::size_t n = 0; n <= message.size(); n += 7) {
      first.reset();
      hasher.reset();
      first.update(message.data(), static_cast<std::uint32_t>(n));
      hasher.update(message.data(), static_cast<std::uint32_t>(n));
      first.finish();
      hasher.finish();
      ASSERT_EQ(0, std::memcmp(first.chaining_words, hasher.chaining_words, 64)) << "length " << n;
    }
  }
}

#if defined(__i386__) || defined(__x86_64__)
// The 32-bit build takes MMX whenever CPUID reports it; a 64-bit host keeps
// the faster portable transform unless MMX is asked for.
TEST(Sha512Transforms, X86BuildHasMmxAndChoosesByWordSize) {
  EXPECT_TRUE(Sha512Hasher::mmx_available());
  EXPECT_EQ(Sha512Hasher().uses_mmx(), sizeof(void*) == 4);
  EXPECT_TRUE(Sha512Hasher(Sha512Hasher::Transform::mmx).uses_mmx());
  EXPECT_FALSE(Sha512Hasher(Sha512Hasher::Transform::portable).uses_mmx());
}

// Without EMMS the x87 register stack stays marked full and the next
// floating-point result is garbage.
TEST(Sha512Transforms, FloatingPointWorksAfterMmx) {
  Sha512Hasher hasher(Sha512Hasher::Transform::mmx);
  // One byte plus its padding makes a full block, so the MMX transform has run by the end of
  // finish.
  hasher.update("x", 1);
  hasher.finish();
  // Volatile keeps the compiler from working out the result in advance, so the arithmetic really
  // happens after the transform.
  volatile double a = 1.25;
  volatile double b = 3.5;
  double const product = a * b + a / b;
  EXPECT_DOUBLE_EQ(product, 1.25 * 3.5 + 1.25 / 3.5);
}
#endif

// Every padding and length byte goes through the virtual update: a derived
// hasher sees the 0x80, each zero byte alone, then the two 8-byte halves of
// the bit count, high half first.
class UpdateRecorder : public Sha512Hasher {
 public:
  using Sha512Hasher::Sha512Hasher;
  void update(const void* data, std::uint32_t length) override {
    auto const* bytes = static_cast<const unsigned char*>(data);
    // Copies the bytes, since the caller may reuse its buffer for the next call.
    calls.emplace_back(bytes, bytes + length);
    // Must pass the data on: otherwise the padding would be neither counted nor hashed, and the
    // digest check would fail.
    Sha512Hasher::update(data, length);
  }
  std::vector<Bytes> calls;
};

TEST(Sha512Finish, SendsEveryPaddingByteThroughTheVirtualUpdate) {
  struct Case {
    std::size_t message_length;
    std::size_t zero_bytes;  // 0 to 111 fill one final block, more a second
  };
  // The zero count is (111 - length) mod 128: 108 for 3, 0 for 111 and 239, 127 for 112 and 240.
  for (Case const c :
       {Case{0, 111}, Case{3, 108}, Case{111, 0}, Case{112, 127}, Case{239, 0}, Case{240, 127}}) {
    SCOPED_TRACE(c.message_length);
    Bytes const message = message_of_length(c.message_length);
    UpdateRecorder hasher;
    // The qualified name bypasses the override, so the list holds only the calls that finish
    // makes.
    hasher.Sha512Hasher::update(message.data(), static_cast<std::uint32_t>(message.size()));
    hasher.finish();

    // The length field covers the message alone, not the padding. For 240 bytes it is 1920, or
    // 0x780, so the low half ends in 07 80.
    std::uint64_t const bits = 8 * std::uint64_t{c.message_length};
    std::vector<Bytes> want = {Bytes{0x80}};
    want.insert(want.end(), c.zero_bytes, Bytes{0x00});
    want.push_back(Bytes(8, 0));
    Bytes low(8);
    for (int i = 0; i < 8; ++i) low[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    want.push_back(low);
    EXPECT_EQ(hasher.calls, want);
    EXPECT_EQ(hex_of(bytes_of_hex(hasher.hex_digest())),
              hex_of(usual_digest(message.data(), message.size())));
  }
}

#if defined(__GXX_ABI_VERSION) && (defined(__i386__) || defined(__x86_64__))
// The slots of the virtual table, in the Itanium C++ ABI that g++ and MinGW
// share: a pointer to a virtual member holds 1 + the slot's byte offset, and
// the virtual destructor takes the first two slots (complete and deleting).
template <class Member>
std::size_t slot_of(Member member) {
  struct Representation {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  };
  static_assert(sizeof(Member) == sizeof(Representation));
  Representation r{};
  // Copies the raw bytes, because a member pointer cannot be cast to an integer. For slot 2 with
  // 8-byte pointers the value is 1 + 16 = 17, which gives (17 - 1) / 8 = 2.
  std::memcpy(&r, &member, sizeof r);
  EXPECT_EQ(r.pointer % sizeof(void*), 1u) << "not a virtual member";
  return (r.pointer - 1) / sizeof(void*);
}

// Reordering these members, or declaring another virtual between them, shifts the slots and fails
// here.
TEST(Sha512Class, VirtualSlotsFollowTheDestructorInTheirOrder) {
  EXPECT_TRUE(std::has_virtual_destructor_v<Sha512Hasher>);
  EXPECT_EQ(slot_of(&Sha512Hasher::reset), 2u);
  EXPECT_EQ(slot_of(&Sha512Hasher::update), 3u);
  EXPECT_EQ(slot_of(&Sha512Hasher::finish), 4u);
  EXPECT_EQ(slot_of(&Sha512Hasher::hex_digest), 5u);
  EXPECT_EQ(slot_of(&Sha512Hasher::state_words), 6u);
}
#endif

TEST(Sha512State, WordsAreTheDigestWithEachGroupReversed) {
  Sha512Hasher hasher;
  // Taken once and read again after finish, so state_words has to point at the hasher's live
  // words, not at a copy.
  auto const* state = reinterpret_cast<const unsigned char*>(hasher.state_words());
  EXPECT_EQ(hex_of(state, 8), "08c9bcf367e6096a") << "H0 of the initial value, low byte first";
  EXPECT_EQ(hasher.hex_digest().substr(0, 16), "6a09e667f3bcc908")
      << "before finish: the chaining value";

  hasher.update("abc", 3);
  hasher.finish();
  Bytes const usual = bytes_of_hex(hasher.hex_digest());
  ASSERT_EQ(usual.size(), 64u);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      // Byte 0 of word 0 is compared with digest byte 7, byte 7 with digest byte 0.
      EXPECT_EQ(state[8 * i + j], usual[8 * i + 7 - j]) << "word " << i << " byte " << j;
    }
  }
}

TEST(Sha512State, EmptyUpdateChangesNothing) {
  HasherProbe hasher;
  hasher.update("abcde", 5);
  // A full copy taken with five bytes pending, so a change to the partly filled block's count
  // would show.
  HasherProbe const before = hasher;
  hasher.update("zzz", 0);
  EXPECT_EQ(hasher.bit_count[0], before.bit_count[0]);
  EXPECT_EQ(hasher.bit_count[1], before.bit_count[1]);
  EXPECT_EQ(hasher.block_fill, before.block_fill);
  EXPECT_EQ(0, std::memcmp(hasher.chaining_words, before.chaining_words, 64));
}

TEST(Sha512State, BitCountCarriesIntoHighHalf) {
  HasherProbe hasher;
  // Set by hand, since reaching this count honestly would take almost 2^61 bytes. One more byte
  // adds 8 bits, which brings the low half to exactly 2^64, so it wraps to 0 and carries 1.
  hasher.bit_count[0] = ~std::uint64_t{0} - 7;  // 2^64 - 8
  hasher.update("x", 1);
  EXPECT_EQ(hasher.bit_count[0], 0u);
  EXPECT_EQ(hasher.bit_count[1], 1u);
}

// From 512 MiB on, 8 x the length of one call no longer fits in 32 bits.
TEST(Sha512State, OneCallOf512MiBCountsItsBitsInFull) {
  std::uint32_t const size = std::uint32_t{1} << 29;
  // Fresh pages from calloc are the system's zero pages: reading them costs no memory.
  std::unique_ptr<void, void (*)(void*)> const zeros(std::calloc(size, 1), std::free);
  ASSERT_NE(zeros, nullptr);
  HasherProbe hasher;
  hasher.update(zeros.get(), size);
  EXPECT_EQ(hasher.bit_count[0], std::uint64_t{1} << 32);
  EXPECT_EQ(hasher.bit_count[1], 0u);
  hasher.finish();
  EXPECT_EQ(hasher.hex_digest(),
            "df68d060d2adafc2c4794407118f8116d000715233b2550302115556380d1d5b"
            "018ebce1c7fa412a8bc5e01e097b33db64d1e9117b3f7bdd8925f09b6594590a");
}

TEST(Sha512State, ResetStartsAFreshMessage) {
  Sha512Hasher hasher;
  hasher.update("garbage that is not part of the message", 39);
  hasher.finish();
  // Leaves four bytes pending after a finished message, so reset must clear the fill and the count
  // as well as the chaining words.
  hasher.update("more", 4);
  hasher.reset();
  hasher.update("abc", 3);
  hasher.finish();
  EXPECT_EQ(hasher.hex_digest().substr(0, 16), "ddaf35a193617aba");
}

}  // namespace
