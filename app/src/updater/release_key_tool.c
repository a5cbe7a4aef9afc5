/* Gives the build the release key's 32 bytes, printed as a C initializer list: the
 * public key given as Base64, or, when none is given, the public half of a throwaway
 * key pair whose seed is kept (mode 0600) in the build folder and never leaves it.
 * Usage: release_key_tool <key folder> [<public key Base64>] */
#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int read_seed(const char* path, unsigned char seed[32]) {
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  const size_t got = fread(seed, 1, 32, f);
  fclose(f);
  return got == 32;
}

static int write_file(const char* path, const void* bytes, size_t len, mode_t mode) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return 0;
  const int ok = write(fd, bytes, len) == (ssize_t)len;
  return close(fd) == 0 && ok;
}

int main(int argc, char** argv) {
  if (argc < 2 || sodium_init() < 0) return 1;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  if (argc > 2 && argv[2][0] != '\0') {
    size_t len = 0;
    if (sodium_base642bin(pk, sizeof pk, argv[2], strlen(argv[2]), NULL, &len, NULL,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len != sizeof pk) {
      fprintf(stderr, "the release public key is not the Base64 of 32 bytes\n");
      return 2;
    }
  } else {
    char seed_path[4096], public_path[4096];
    snprintf(seed_path, sizeof seed_path, "%s/release-secret.seed", argv[1]);
    snprintf(public_path, sizeof public_path, "%s/release-public.key", argv[1]);
    unsigned char seed[crypto_sign_SEEDBYTES];
    if (!read_seed(seed_path, seed)) {
      randombytes_buf(seed, sizeof seed);
      if (!write_file(seed_path, seed, sizeof seed, 0600)) return 3;
    }
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed);
    sodium_memzero(sk, sizeof sk);
    sodium_memzero(seed, sizeof seed);
    char b64[sodium_base64_ENCODED_LEN(crypto_sign_PUBLICKEYBYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL);
    if (!write_file(public_path, b64, strlen(b64), 0644)) return 3;
  }
  for (size_t i = 0; i < sizeof pk; ++i) printf("%s0x%02x", i ? ", " : "", pk[i]);
  return 0;
}
