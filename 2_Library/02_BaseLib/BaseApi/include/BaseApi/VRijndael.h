// AES-128 block encryption (FIPS 197) for the Milenage functions of AKA authentication. One
// process-wide key schedule without a lock: schedule the key right before the encryptions
// that use it, all on the thread that pumps the IMS side.
#ifndef BASEAPI_VRIJNDAEL_H
#define BASEAPI_VRIJNDAEL_H

// Expands the 16-byte key into the process-wide schedule (11 round keys).
void RijndaelKeySchedule(const unsigned char* key);
// output = AES-128 of the 16-byte input under the last scheduled key; input and output may
// be the same buffer.
void RijndaelEncrypt(const unsigned char* input, unsigned char* output);

#endif
