using System;
using System.Text;

namespace Talvex
{
    /// <summary>How records show their values, and what a text argument may hold.</summary>
    static class Text
    {
        /// <summary>Upper-case hex with single spaces: "0E 01 00 47".</summary>
        public static string Hex(byte[] bytes)
        {
            return BitConverter.ToString(bytes).Replace('-', ' ');
        }

        /// <summary>The library reads a C string: a NUL inside would end it early, so that the
        /// library would see another text than the caller gave.</summary>
        public static string Checked(string name, string value, bool asciiOnly)
        {
            if (value == null) {
                throw new ArgumentNullException(name);
            }
            if (value.IndexOf('\0') >= 0) {
                throw new ArgumentException(name + " holds a NUL character, which would end it early", name);
            }
            if (asciiOnly) {
                foreach (char c in value) {
                    if (c > 0x7F) {
                        throw new ArgumentException(name + " is not ASCII: " + value, name);
                    }
                }
            }
            return value;
        }
    }
}
