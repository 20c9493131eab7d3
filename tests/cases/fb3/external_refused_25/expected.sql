/* FUNCTION EXT_SUM: needs Firebird 3 */
