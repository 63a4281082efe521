#pragma once

#include <cstddef>

namespace Realtime
{
	namespace Common
	{
		typedef unsigned char nByte;

		// One-byte type codes of typed values; the byte is the ASCII letter.
		namespace TypeCode
		{
			const nByte NULL_VALUE = '*';
			const nByte BYTE = 'b';
			const nByte SHORT = 'k';
			const nByte INTEGER = 'i';
			const nByte LONG = 'l';
			const nByte FLOAT = 'f';
			const nByte DOUBLE = 'd';
			const nByte BOOLEAN = 'o';
			const nByte STRING = 's';
			const nByte HASHTABLE = 'h';
			const nByte DICTIONARY = 'D';
			const nByte OBJECT = 'z';
			const nByte CUSTOM = 'c';
			// wire markers only; no value carries them
			const nByte BYTE_ARRAY = 'x';
			const nByte ARRAY = 'y';

			// numbers and booleans, held inline when single
			inline bool isPlain(nByte type)
			{
				switch(type)
				{
				case BYTE: case SHORT: case INTEGER: case LONG: case FLOAT: case DOUBLE: case BOOLEAN:
					return true;
				default:
					return false;
				}
			}

			// values that are constructed objects of the client's classes
			inline bool isObjectKind(nByte type)
			{
				return type == STRING || type == HASHTABLE || type == DICTIONARY || type == OBJECT;
			}

			// bytes of one plain value; 0 for other codes
			inline std::size_t plainSize(nByte type)
			{
				switch(type)
				{
				case BYTE: case BOOLEAN: return 1;
				case SHORT: return 2;
				case INTEGER: case FLOAT: return 4;
				case LONG: case DOUBLE: return 8;
				default: return 0;
				}
			}

			// names used in dictionary type texts
			inline const wchar_t* name(nByte type)
			{
				switch(type)
				{
				case NULL_VALUE: return L"NULL";
				case DICTIONARY: return L"Dictionary";
				case BYTE: return L"uchar";
				case CUSTOM: return L"CustomType";
				case DOUBLE: return L"double";
				case FLOAT: return L"float";
				case HASHTABLE: return L"Hashtable";
				case INTEGER: return L"int";
				case SHORT: return L"short";
				case LONG: return L"longlong";
				case BOOLEAN: return L"bool";
				case STRING: return L"JString";
				case OBJECT: return L"Object";
				default: return L"unknown type";
				}
			}
		}
	}
}
