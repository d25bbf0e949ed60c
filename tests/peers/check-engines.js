// Every package of the lockfile runs on the oldest Node.js that package.json's
// "engines" admits, which is what scripts/setup accepts: npm itself only warns
// about a package that needs a newer one, and the peer then fails at its first
// use of what that Node lacks.
// Usage: node check-engines.js [DIR]   (default: this folder)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import semver from 'semver';

const dir = process.argv[2] ?? path.dirname(fileURLToPath(import.meta.url));
const read = (name) => JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
const claimed = read('package.json').engines?.node;
if (!claimed || !semver.validRange(claimed)) {
  console.error(`FAIL: package.json names no Node.js version range in "engines" (${claimed})`);
  process.exit(1);
}
const oldest = semver.minVersion(claimed);
const refused = [];
for (const [where, entry] of Object.entries(read('package-lock.json').packages)) {
  const range = entry.engines?.node;
  if (!where || typeof range !== 'string') continue;
  if (!semver.satisfies(oldest, range)) {
    refused.push(`${where.replace(/^(.*\/)?node_modules\//, '')} ${entry.version} needs Node.js ${range}`);
  }
}
if (refused.length) {
  console.error(`FAIL: package.json says Node.js ${claimed}, but on ${oldest}:`);
  for (const line of refused) console.error(`  ${line}`);
  process.exit(1);
}
console.log(`engines: every package of the lockfile runs on Node.js ${oldest} (${claimed})`);
