// Ed25519 signing keys and signatures through OpenSSL's EVP interface, on raw
// bytes: a private key is its 32-byte seed, a public key its 32 bytes, a
// signature 64 bytes. Also the two texts keys are kept in: the private key file
// (PKCS#8 PEM, as "openssl pkey" reads it) and the public key line. Used by the
// installer to check signatures and by vantrel-publish to make them.
#pragma once
#include <string>

// A new key pair from the system's random source. Returns 1, or 0 when OpenSSL
// could not make one.
int ed25519_generate(std::string* seed, std::string* pub);
// The public key of a 32-byte seed. Returns 1, or 0 for a seed of another size.
int ed25519_public_of(const std::string& seed, std::string* pub);
// Signs `message` (any length, in one piece: Ed25519 hashes it itself). Returns 1
// with the 64-byte signature, or 0 for a seed of another size.
int ed25519_sign(const std::string& seed, const std::string& message, std::string* signature);
// 1 when `signature` is a valid signature of `message` by `pub`; 0 for anything
// else (a wrong size of either included).
int ed25519_verify(const std::string& pub, const std::string& message, const std::string& signature);

// The private key file's text: PEM "PRIVATE KEY" (PKCS#8) of the seed.
std::string ed25519_private_pem(const std::string& seed);
// Reads such a text (any PEM private key OpenSSL reads, if it is Ed25519).
// Returns 1 with the seed, 0 otherwise.
int ed25519_read_private_pem(const std::string& pem, std::string* seed);

// The public key file's one line: "ed25519 " + 64 lower-case hex digits + "\n".
std::string ed25519_public_text(const std::string& pub);
// Reads a public key written as that line, or as the 64 hex digits alone (either
// case, blanks and line ends around them ignored). Returns 1 with the 32 bytes,
// 0 for anything else.
int ed25519_parse_public_text(const std::string& text, std::string* pub);
// The key's id, as signature files name it: the first 8 bytes of the SHA-256 of
// the public key, 16 lower-case hex digits.
std::string ed25519_key_id(const std::string& pub);

// Lower-case hex of bytes, and back (2 digits a byte, either case; 0 for any
// other text).
std::string hex_of(const std::string& bytes);
int bytes_of_hex(const std::string& hex, std::string* bytes);
