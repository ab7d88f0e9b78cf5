// Where the browser cases find the project: its root, and our logo as the build makes it.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const ourLogo = path.join(root, 'assets/logo.bmp');
